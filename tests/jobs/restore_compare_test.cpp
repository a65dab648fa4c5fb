// A restore that compares before it writes, against the simulated device: limited to some areas,
// as a dry run, with the desktop programs' question; the comparison of a device with a file; and
// the digests that the jobs record of what went in.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "job_fixture.h"
#include "jobs/device_door.h"
#include "jobs/file_io.h"
#include "jobs/firmware_upload.h"
#include "jobs/job_texts.h"
#include "jobs/settings_backup.h"
#include "jobs/settings_compare.h"
#include "jobs/settings_diff_text.h"
#include "jobs/settings_restore.h"
#include "jobs/sha256.h"
#include "link/device_commands.h"

namespace qv {
namespace {

using test::Events;

// A backup of the simulated device (its four areas at 64+40, 128+100, 256+260, 768+68) is the
// file chosen; each test then changes the device or the options.
class RestoreCompare : public test::JobTest {
 protected:
  RestoreCompare() {
    EXPECT_EQ(BackupSettings(*ctx).outcome, JobOutcome::kDone);
    backup = folder / "2026_02_03_09_05.prmz";
    ui.file = backup;
    Model().ClearLog();
    ui.events.clear();
  }
  size_t Writes() {
    return CountOf(device::kBeginArea) + CountOf(device::kWriteChunk) + CountOf(device::kStoreArea);
  }
  // The blocks read, in order, after the FAT's three.
  std::vector<uint16_t> BlocksReadAfterTheFat() {
    std::vector<uint16_t> blocks;
    for (const auto& r : Model().Requests(device::kReadBlock))
      blocks.push_back(sim::Word(r.payload, 0));
    EXPECT_GE(blocks.size(), 3u);
    EXPECT_EQ(std::vector<uint16_t>(blocks.begin(), blocks.begin() + 3),
              (std::vector<uint16_t>{1, 2, 3}));
    return {blocks.begin() + 3, blocks.end()};
  }
  std::vector<uint16_t> StoredStarts() {
    std::vector<uint16_t> starts;
    for (const auto& s : Model().store_log)
      starts.push_back(s.start);
    return starts;
  }
  Events Labels() {
    Events labels;
    for (const auto& e : ui.events) {
      if (e.rfind("label:", 0) == 0) labels.push_back(e.substr(6));
    }
    return labels;
  }
  std::filesystem::path backup;
};

TEST_F(RestoreCompare, OnlyTheNamedAreasAreWrittenAndReadBack) {
  JobResult result = RestoreSettings(*ctx, RestoreOptions{.verify = true, .areas = {2, 4}});
  EXPECT_EQ(result.outcome, JobOutcome::kDone);
  EXPECT_EQ(result.verified, true);
  EXPECT_EQ(StoredStarts(), (std::vector<uint16_t>{128, 768}));
  EXPECT_EQ(CountOf(device::kBeginArea), 2u) << "the other areas get no request at all";
  for (const auto& r : Model().Requests(device::kBeginArea))
    EXPECT_TRUE(sim::Word(r.payload, 0) == 128 || sim::Word(r.payload, 0) == 768);
  // Area 2 sends 96 bytes from 128 (blocks 4 to 6), area 4 64 bytes from 768 (blocks 24, 25).
  EXPECT_EQ(BlocksReadAfterTheFat(), (std::vector<uint16_t>{4, 5, 6, 24, 25}));
  EXPECT_EQ(ui.Shown().back(), std::string("info:") + texts::kSettingsWritten);
}

TEST_F(RestoreCompare, AnAreaPastTheSmallerCountIsRefusedAfterTheFatBeforeAnyWrite) {
  JobResult result = RestoreSettings(*ctx, RestoreOptions{.areas = {1, 5}});
  EXPECT_EQ(result.outcome, JobOutcome::kRefused);
  EXPECT_EQ(ui.Shown().back(), "error:" + AreaNotPairedText(5, 4));
  EXPECT_EQ(Commands(), (std::vector<uint8_t>{device::kIdentify, device::kReadBlock,
                                              device::kReadBlock, device::kReadBlock}));

  // The version check runs for a limited restore as for a whole one.
  Model().ClearLog();
  Model().version = 0x0406;
  result = RestoreSettings(*ctx, RestoreOptions{.areas = {1}});
  EXPECT_EQ(result.outcome, JobOutcome::kFailed);
  EXPECT_EQ(ui.Shown().back(), std::string("error:") + texts::kDeviceVersionMismatch);
  EXPECT_EQ(Writes(), 0u);
}

TEST_F(RestoreCompare, ADryRunReadsComparesAndWritesNothing) {
  // Area 3 (256, 256 bytes sent) holds other values at its bytes 10 and 11 and in its last 4.
  for (size_t a : {266, 267, 512, 515})
    Model().settings[a] ^= 0xFF;
  const uint8_t old10 = Model().settings[266], old11 = Model().settings[267];

  JobResult result = RestoreSettings(*ctx, RestoreOptions{.dry_run = true});
  EXPECT_EQ(result.outcome, JobOutcome::kDone);
  EXPECT_EQ(Writes(), 0u);
  EXPECT_EQ(ui.Shown(), Events{std::string("ask:") + texts::kReplugPrompt}) << "nothing to say";
  EXPECT_EQ(Labels(), (Events{texts::kConnecting, texts::kReadingFat, texts::kReadingSettings}));
  // Area 1 (64, 36 bytes) lies in blocks 2 and 3, which the FAT's reading brought already.
  EXPECT_EQ(BlocksReadAfterTheFat(),
            (std::vector<uint16_t>{4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 24, 25}));
  ASSERT_TRUE(result.diff);
  EXPECT_EQ(result.diff->DifferingBytes(), 2u) << "the last 4 bytes are never written";
  ASSERT_EQ(result.diff->areas.size(), 4u);
  const AreaComparison& area3 = result.diff->areas[2];
  EXPECT_EQ(area3.length, 256);
  ASSERT_EQ(area3.runs.size(), 1u);
  EXPECT_EQ(area3.runs[0].offset, 10u);
  EXPECT_EQ(area3.runs[0].old_bytes, (std::vector<uint8_t>{old10, old11}));
  EXPECT_EQ(area3.runs[0].new_bytes,
            (std::vector<uint8_t>{static_cast<uint8_t>(~old10), static_cast<uint8_t>(~old11)}));

  // Limited to area 2: only its blocks are read, and only it is compared.
  Model().ClearLog();
  result = RestoreSettings(*ctx, RestoreOptions{.areas = {2}, .dry_run = true});
  EXPECT_EQ(BlocksReadAfterTheFat(), (std::vector<uint16_t>{4, 5, 6}));
  ASSERT_TRUE(result.diff);
  EXPECT_EQ(result.diff->areas.size(), 1u);
  EXPECT_TRUE(result.diff->Same());
  EXPECT_EQ(Writes(), 0u);
}

TEST_F(RestoreCompare, TheQuestionSaysWhatWillChangeAndOnlyYesWrites) {
  struct Case {
    const char* name;
    std::vector<size_t> changed;  // device addresses inverted
    int answer;
    std::string question;
    JobOutcome outcome;
    size_t stores;
  };
  const Case cases[] = {
      {"nothing differs, Yes", {}, Messages::kYes, texts::kPreviewSame, JobOutcome::kDone, 4},
      {"two areas differ, No",
       {130, 131, 300},
       Messages::kNo,
       "Будут изменены области 2, 3 (3 байта). Записать?",
       JobOutcome::kCancelled,
       0},
      {"one area differs, Yes",
       {800},
       Messages::kYes,
       "Будет изменена область 4 (1 байт). Записать?",
       JobOutcome::kDone,
       4},
      {"the box closed (Esc, its close button)",
       {800},
       2 /* IDCANCEL */,
       "Будет изменена область 4 (1 байт). Записать?",
       JobOutcome::kCancelled,
       0},
  };
  for (const Case& c : cases) {
    Model().settings = Model().DefaultSettings();
    for (size_t a : c.changed)
      Model().settings[a] ^= 0xFF;
    Model().ClearLog();
    Model().store_log.clear();
    ui.events.clear();
    ui.answer_for = [&](const std::string& text) {
      return text == texts::kReplugPrompt ? Messages::kYes : c.answer;
    };
    JobResult result = RestoreSettings(*ctx, RestoreOptions{.preview = true});
    EXPECT_EQ(result.outcome, c.outcome) << c.name;
    Events shown = {std::string("ask:") + texts::kReplugPrompt, "ask:" + c.question};
    if (c.stores) shown.push_back(std::string("info:") + texts::kSettingsWritten);
    EXPECT_EQ(ui.Shown(), shown) << c.name;
    EXPECT_EQ(Model().store_log.size(), c.stores) << c.name;
    if (!c.stores) {
      EXPECT_EQ(Writes(), 0u) << c.name;
    }
    // The question comes over the progress dialog, after the areas were read.
    auto reading = std::find(ui.events.begin(), ui.events.end(),
                             std::string("label:") + texts::kReadingSettings);
    auto asked = std::find(ui.events.begin(), ui.events.end(), "ask:" + c.question);
    EXPECT_LT(reading, asked) << c.name;
    EXPECT_EQ(*(asked - 1), "gauge:100") << c.name;
  }
}

TEST_F(RestoreCompare, ADeviceIsComparedWithAFileWithoutWritingWhateverItsVersion) {
  Model().version = 0x0406;  // the file's is 0x0405: a restore would stop here
  Model().settings[70] ^= 0x01;
  SettingsFile file = DecodeSettingsFile(ReadWholeFile(backup));
  JobResult result;
  {
    DeviceDoor door(*ctx);
    ASSERT_TRUE(door.Open(/*process_messages=*/false));
    result = RunDeviceDiff(*ctx, door.Device(), file);
  }
  EXPECT_EQ(result.outcome, JobOutcome::kDone);
  ASSERT_TRUE(result.diff);
  std::string text = DiffText(*result.diff);
  EXPECT_EQ(text.substr(0, text.find('\n')),
            std::string("version 0x0406 -> 0x0405: ") + texts::kDeviceVersionMismatch)
      << "the device old, the file new";
  EXPECT_EQ(result.diff->DifferingBytes(), 1u);
  EXPECT_EQ(result.diff->areas[0].runs.at(0).offset, 6u);
  for (uint8_t command : Commands())
    EXPECT_TRUE(command == device::kIdentify || command == device::kReadBlock) << int(command);
  EXPECT_EQ(ui.Shown(), Events{}) << "the comparison is the front end's to show";
}

}  // namespace
}  // namespace qv
