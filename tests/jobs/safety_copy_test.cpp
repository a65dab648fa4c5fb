// The copy of the device's settings that an upload makes before its first page: its name, the
// trimming of the folder, what it holds, and what happens when it cannot be made.

#include "jobs/safety_copy.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "job_fixture.h"
#include "jobs/file_io.h"
#include "jobs/firmware_upload.h"
#include "jobs/job_texts.h"
#include "jobs/settings_backup.h"
#include "link/device_commands.h"
#include "link/link_texts.h"

namespace qv {
namespace {

using test::Events;

// SafetyCopyName pads every field after the year to two digits and joins the six fields with
// underscores before the .prmz extension, so {2026, 2, 3, 9, 5, 7} gives 2026_02_03_09_05_07.prmz.
TEST(SafetyCopyName, IsTheBackupsNameWithTheSecond) {
  EXPECT_EQ(SafetyCopyName({2026, 2, 3, 9, 5, 7}), "2026_02_03_09_05_07.prmz");
  EXPECT_EQ(SafetyCopyName({2027, 12, 31, 23, 59, 59}), "2027_12_31_23_59_59.prmz");
}

// SafetyCopyOrderOf gives the six time fields plus a seventh sequence number. A plain name counts
// as 1 and a _N suffix counts as N, so _12 sorts after _2. A _1 suffix is refused because the
// plain name already holds that place. Names to the minute, other extensions, unpadded fields,
// non-digits and a missing year are refused too.
TEST(SafetyCopyName, OnlySafetyCopiesHaveAnOrder) {
  struct Case {
    const char* name;
    std::optional<std::vector<int>> order;
  };
  const Case cases[] = {
      {"2026_02_03_09_05_07.prmz", std::vector<int>{2026, 2, 3, 9, 5, 7, 1}},
      {"2026_02_03_09_05_07_2.prmz", std::vector<int>{2026, 2, 3, 9, 5, 7, 2}},
      {"2026_02_03_09_05_07_12.prmz", std::vector<int>{2026, 2, 3, 9, 5, 7, 12}},
      // A backup's name (to the minute), with or without its own number, is never one.
      {"2026_02_03_09_05.prmz", std::nullopt},
      {"2026_02_03_09_05_2.prmz", std::nullopt},
      {"2026_02_03_09_05_07_1.prmz", std::nullopt},
      {"2026_02_03_09_05_07.rom", std::nullopt},
      {"2026_02_03_09_05_07.prmz.tmp", std::nullopt},
      {"2026_2_03_09_05_07.prmz", std::nullopt},
      {"2026_02_03_09_05_x7.prmz", std::nullopt},
      {"my_settings.prmz", std::nullopt},
      {"_02_03_09_05_07.prmz", std::nullopt},
  };
  // Presence is compared first, and the fields are compared only when both sides have a value, so
  // a wrong nullopt fails without dereferencing it.
  for (const Case& c : cases) {
    auto order = SafetyCopyOrderOf(c.name);
    EXPECT_EQ(order.has_value(), c.order.has_value()) << c.name;
    if (order && c.order) {
      EXPECT_EQ(order->fields, *c.order) << c.name;
    }
  }
}

class SafetyCopyFolder : public test::JobTest {
 protected:
  // Each file holds its own name, so it is non-empty and its bytes differ from every other file's.
  void Touch(const std::string& name) { std::ofstream(folder / name) << name; }
  // Sorting makes the list independent of the order in which the directory is iterated.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      names.push_back(PathText(e.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(SafetyCopyFolder, TrimKeepsTheNewestCopiesAndTouchesNothingElse) {
  std::vector<std::string> copies;
  // 23 copies over two days, out of order on the disk; the numbered ones sort after the plain
  // one of their second, and _10 after _9.
  for (int minute = 0; minute < 20; ++minute)
    copies.push_back(SafetyCopyName({2026, 3, 1, 10, minute, 30}));
  copies.push_back("2026_02_28_23_59_59.prmz");
  copies.push_back("2026_03_01_10_19_30_9.prmz");
  copies.push_back("2026_03_01_10_19_30_10.prmz");
  // The files are created in reverse name order, so the result cannot come from creation time or
  // directory order.
  for (auto it = copies.rbegin(); it != copies.rend(); ++it)
    Touch(*it);
  // None of these names parses as a safety copy, so trimming must leave all of them.
  const std::vector<std::string> others = {"2026_01_01_00_00.prmz", "2026_01_01_00_00_2.prmz",
                                           "notes.txt", "2001_01_01_00_00_00.rom"};
  for (const auto& name : others)
    Touch(name);
  // A directory with a safety copy's name must survive, which shows trimming only removes regular
  // files.
  std::filesystem::create_directory(folder / "2000_01_01_00_00_00.prmz");

  auto removed = TrimSafetyCopies(folder);
  std::vector<std::string> removed_names;
  for (const auto& path : removed)
    removed_names.push_back(PathText(path.filename()));
  std::sort(removed_names.begin(), removed_names.end());
  EXPECT_EQ(removed_names,
            (std::vector<std::string>{"2026_02_28_23_59_59.prmz", "2026_03_01_10_00_30.prmz",
                                      "2026_03_01_10_01_30.prmz"}));
  std::vector<std::string> left = Names();
  // The 20 kept copies, 4 other files and 1 directory make 25 entries.
  EXPECT_EQ(left.size(), kSafetyCopiesKept + others.size() + 1);
  for (const auto& name : others)
    EXPECT_NE(std::find(left.begin(), left.end(), name), left.end()) << name;
  EXPECT_TRUE(std::filesystem::is_directory(folder / "2000_01_01_00_00_00.prmz"));
  // Exactly kSafetyCopiesKept copies are left, so a second trim removes nothing.
  EXPECT_TRUE(TrimSafetyCopies(folder).empty()) << "twenty are kept";
}

class UploadSafetyCopy : public test::JobTest {
 protected:
  // Each test starts with a firmware file already chosen, so Upload never has to pick one.
  UploadSafetyCopy() { ChooseFile("image.rom", test::RomFor(1)); }
  // A keep of std::nullopt turns trimming off, as CopiesKeptWithoutLimitAreNeverTrimmed shows.
  JobResult Upload(SafetyCopySettings::OnFailure on_failure = SafetyCopySettings::OnFailure::kAsk,
                   std::optional<size_t> keep = kSafetyCopiesKept) {
    UploadOptions options;
    options.safety_copy = SafetyCopySettings{copies, on_failure, keep};
    return UploadFirmware(*ctx, options);
  }
  std::vector<std::filesystem::path> Copies() {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    // The error_code overload makes a folder that was never created read as an empty list instead
    // of throwing.
    for (const auto& e : std::filesystem::directory_iterator(copies, ec))
      found.push_back(e.path());
    return found;
  }
  std::filesystem::path copies = folder / "safety copies";
};

TEST_F(UploadSafetyCopy, TheCopyEqualsABackupAndIsMadeBeforeTheFirstPage) {
  JobResult result = Upload();
  ASSERT_EQ(result.outcome, JobOutcome::kDone);
  ASSERT_TRUE(result.safety_copy);
  // The name comes from the fixture clock's time to the second.
  EXPECT_EQ(*result.safety_copy, copies / "2026_02_03_09_05_59.prmz");
  EXPECT_EQ(Copies(), std::vector<std::filesystem::path>{*result.safety_copy});
  EXPECT_EQ(ui.Shown(), Events{std::string("info:") + texts::kUploadDone})
      << "the closing message stays the system's own";

  // The device again, as a backup reads it: the two files are the same bytes.
  std::vector<uint8_t> copy = ReadWholeFile(*result.safety_copy);
  Model().ClearLog();
  JobResult backup = BackupSettings(*ctx, folder / "backup.prmz");
  ASSERT_EQ(backup.outcome, JobOutcome::kDone);
  EXPECT_EQ(copy, ReadWholeFile(folder / "backup.prmz"));

  // The upload's requests: the device answered, the copy read blocks 1 to 127, then the pages.
  Model().ClearLog();
  Upload();
  std::vector<uint8_t> commands = Commands();
  // The minimum is 1 identify, 127 block reads and 33 page chunks. Index 128 must be the first
  // page chunk, so the whole copy is read before any page is sent.
  ASSERT_GE(commands.size(), 1u + 127u + 33u);
  EXPECT_EQ(commands[0], device::kIdentify);
  EXPECT_EQ(std::vector<uint8_t>(commands.begin() + 1, commands.begin() + 128),
            std::vector<uint8_t>(127, device::kReadBlock));
  EXPECT_EQ(commands[128], device::kPageChunk);
  // The second upload runs within the same clock second, so its copy needs the _2 name.
  EXPECT_EQ(Copies().size(), 2u) << "a second copy in the same second gets _2";
}

// A production line keeps every device's copy, which its journal names.
TEST_F(UploadSafetyCopy, CopiesKeptWithoutLimitAreNeverTrimmed) {
  // The folder holds 20 older copies. The unlimited upload adds a 21st, and the next upload with
  // the default keep adds one more and trims the 22 down to 20.
  std::filesystem::create_directory(copies);
  for (int minute = 0; minute < 20; ++minute)
    std::ofstream(copies / SafetyCopyName({2026, 1, 1, 10, minute, 0})) << minute;
  ASSERT_EQ(Upload(SafetyCopySettings::OnFailure::kStop, std::nullopt).outcome, JobOutcome::kDone);
  EXPECT_EQ(Copies().size(), 21u);
  ASSERT_EQ(Upload(SafetyCopySettings::OnFailure::kStop).outcome, JobOutcome::kDone);
  EXPECT_EQ(Copies().size(), kSafetyCopiesKept) << "the folder of safety copies keeps the newest";
}

TEST_F(UploadSafetyCopy, TheCopysStageShowsItsOwnLabelAndGauge) {
  Upload();
  auto at =
      std::find(ui.events.begin(), ui.events.end(), std::string("label:") + texts::kSavingSettings);
  ASSERT_NE(at, ui.events.end());
  Events next(at + 1, at + 5);
  // The copy's stage sets its label, resets the gauge, shows it, lets the dialog process and only
  // then advances.
  EXPECT_EQ(next, (Events{"gauge:0", "show_gauge:1", "process", "gauge:1"}));
  auto upload = std::find(at, ui.events.end(), std::string("label:") + texts::kUploading);
  ASSERT_NE(upload, ui.events.end());
  EXPECT_EQ(*(upload - 1), "gauge:100") << "the copy's gauge ran to its end first";
}

TEST_F(UploadSafetyCopy, AStoreThatDoesNotAnswerAsksAndNoLeavesTheDeviceUntouched) {
  // Every block read goes unanswered, so the copy fails with the no-link reason.
  dev.device.Plan().Add(test::Silent(device::kReadBlock));
  ui.answer = Messages::kNo;
  JobResult result = Upload();
  EXPECT_EQ(result.outcome, JobOutcome::kCancelled);
  EXPECT_FALSE(result.safety_copy);
  const std::string question = std::string("ask:") + texts::kSafetyCopyFailed + texts::kNoLink +
                               texts::kGoOnWithoutSafetyCopy;
  EXPECT_EQ(ui.Shown(), Events{question});
  for (uint8_t cmd : Commands()) {
    // Only the identify and block-read requests may reach the device, which means nothing was
    // programmed or stored.
    EXPECT_TRUE(cmd == device::kIdentify || cmd == device::kReadBlock) << int(cmd);
  }
  EXPECT_TRUE(Model().program_log.empty());
  EXPECT_TRUE(Model().store_log.empty());
  EXPECT_TRUE(Copies().empty());
  EXPECT_FALSE(PortOpen());
}

TEST_F(UploadSafetyCopy, YesGoesOnWithoutACopy) {
  // Only block 1's first read goes unanswered. After the question, the upload runs to completion
  // with no copy recorded and one program logged.
  dev.device.Plan().Add(test::Silent(device::kReadBlock, 1, 3));  // block 1 fails, then it answers
  JobResult result = Upload();
  EXPECT_EQ(result.outcome, JobOutcome::kDone);
  EXPECT_FALSE(result.safety_copy);
  EXPECT_EQ(Model().program_log.size(), 1u);
  EXPECT_EQ(ui.Shown().back(), std::string("info:") + texts::kUploadDone);
}

TEST_F(UploadSafetyCopy, TheCliStopsWithTheReasonAndWritesNothing) {
  struct Case {
    const char* name;
    bool silent_store;
    std::string reason;  // the text after kSafetyCopyFailed begins so
  };
  const Case cases[] = {
      {"the settings store does not answer", true, texts::kNoLink},
      {"the folder cannot be made", false, texts::kCannotWriteFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.events.clear();
    Model().ClearLog();
    // The fault plan, log, events and folder are reset, so one case's fault or file cannot leak
    // into the next.
    dev.device.SetPlan({});
    if (c.silent_store) dev.device.Plan().Add(test::Silent(device::kReadBlock));
    std::filesystem::remove_all(copies);
    // A regular file sits where the folder must go, so creating the folder fails with
    // kCannotWriteFile.
    if (!c.silent_store) std::ofstream(copies) << "a file where the folder should be";
    JobResult result = Upload(SafetyCopySettings::OnFailure::kStop);
    EXPECT_EQ(result.outcome, JobOutcome::kFailed);
    EXPECT_TRUE(result.safety_copy_failed);
    ASSERT_EQ(ui.Shown().size(), 1u);
    // rfind(..., 0) == 0 checks that the message starts with the failure text followed by the
    // reason; anything after the reason is ignored.
    EXPECT_EQ(ui.Shown()[0].rfind(std::string("error:") + texts::kSafetyCopyFailed + c.reason, 0),
              0u)
        << ui.Shown()[0];
    EXPECT_EQ(CountOf(device::kPageChunk), 0u);
    EXPECT_TRUE(Model().program_log.empty());
  }
}

}  // namespace
}  // namespace qv
