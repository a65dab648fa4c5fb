/*
 * Tests the settings backup job against the simulated device through the JobTest fixture. Each
 * test runs BackupSettings on the fixture's context, then checks four things: the JobResult, the
 * recorded UI events, the files in the temporary current folder and the requests the device model
 * logged. The fixture's fixed local time gives the dated name "2026_02_03_09_05.prmz". Tests that
 * need another time or folder replace ctx->local_time or ctx->backup_folder first. Faults are
 * planted in the device's fault plan or in the file system before the call, and each case checks
 * that the port is closed afterwards.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/exception.h"
#include "job_fixture.h"
#include "jobs/file_io.h"
#include "jobs/job_texts.h"
#include "jobs/settings_backup.h"
#include "jobs/settings_file.h"
#include "link/device_commands.h"
#include "link/link_texts.h"

namespace qv {
namespace {

using test::Events;

// Adds a listing of the temporary folder to the job fixture, so tests can assert which files a
// backup left behind.
class Backup : public test::JobTest {
 protected:
  // Every file in the folder, by name.
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      names.push_back(e.path().filename().string());
    }
    // directory_iterator gives no fixed order, so the names are sorted before being compared with
    // expected vectors.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(Backup, SavesBlocks1To127BehindTheVersionWordUnderTheDateName) {
  Model().version = 0x1234;
  JobResult result = BackupSettings(*ctx);
  EXPECT_EQ(result.outcome, JobOutcome::kDone);
  // The fixture's clock says 2026-02-03 09:05:59; the seconds are not part of the name.
  const std::string name = "2026_02_03_09_05.prmz";
  EXPECT_EQ(ui.Shown(), Events{std::string("info:") + texts::kSavedToFile + name});
  EXPECT_EQ(Files(), std::vector<std::string>{name});
  EXPECT_EQ(fields.SettingsVersion, 0x1234);

  std::vector<uint8_t> file = ReadWholeFile(folder / name);
  // The version word comes first, low byte first: 0x1234 is stored as 0x34 then 0x12.
  ASSERT_EQ(file.size(), 4066u);
  EXPECT_EQ(file[0], 0x34);
  EXPECT_EQ(file[1], 0x12);
  SettingsFile back = DecodeSettingsFile(file);
  // The decoded image equals the device settings from byte 32 onward; the first 32 bytes of the
  // settings are not part of the file.
  EXPECT_TRUE(std::equal(back.image.begin(), back.image.end(), Model().settings.begin() + 32));

  std::vector<uint16_t> blocks;
  // Each read-block request carries its block number as a word at payload offset 0.
  for (const auto& r : Model().Requests(device::kReadBlock))
    blocks.push_back(sim::Word(r.payload, 0));
  ASSERT_EQ(blocks.size(), 127u);
  EXPECT_EQ(blocks.front(), 1);
  EXPECT_EQ(blocks.back(), 127);
  // There is one gauge value before the reads and one per block, so the 64th block shows 50 and
  // the 127th shows 100.
  std::vector<int> gauges = ui.Gauges();
  ASSERT_EQ(gauges.size(), 128u);
  EXPECT_EQ(gauges[0], 0);
  EXPECT_EQ(gauges[1], 1);
  EXPECT_EQ(gauges[64], 50);
  EXPECT_EQ(gauges[127], 100);
  EXPECT_FALSE(PortOpen());
}

TEST_F(Backup, StagesOfTheDialogInOrder) {
  BackupSettings(*ctx);
  // Only the first eleven events are compared; after them come the per-block process and gauge
  // events.
  Events head(ui.events.begin(), ui.events.begin() + 11);
  Events expected = {
      "create",       "cancel:1",     std::string("label:") + texts::kConnecting,
      "show_gauge:0", "process",      std::string("label:") + texts::kReadingSettings,
      "gauge:0",      "show_gauge:1", "process",
      "cancel:0",     "gauge:1"};
  EXPECT_EQ(head, expected);
  // The dialog is destroyed while the port is still open, and the port is closed after that.
  EXPECT_EQ(ui.events.back(), "destroy(port open)");
}

TEST_F(Backup, SameMinuteNeverReplacesAnotherBackupAndAMidnightNameHasZeros) {
  // A New Year's midnight checks that hours and minutes are written as zero-padded digits.
  ctx->local_time = [] { return LocalDateTime{2027, 1, 1, 0, 0, 0}; };
  const std::vector<std::string> names = {"2027_01_01_00_00.prmz", "2027_01_01_00_00_2.prmz",
                                          "2027_01_01_00_00_3.prmz"};
  for (size_t i = 0; i < names.size(); ++i) {
    // Each run gets a distinct settings byte at offset 40; it reappears as image[8] because the
    // file image starts at byte 32.
    Model().settings[40] = static_cast<uint8_t>(i);
    JobResult result = BackupSettings(*ctx);
    // Later backups in the same minute get _2 and _3 before the extension instead of replacing the
    // first file.
    EXPECT_EQ(result.settings_file, std::filesystem::path(names[i]));
    EXPECT_EQ(ui.Shown().back(), std::string("info:") + texts::kSavedToFile + names[i]);
  }
  EXPECT_EQ(Files(), names);
  for (size_t i = 0; i < names.size(); ++i) {
    SettingsFile back = DecodeSettingsFile(ReadWholeFile(folder / names[i]));
    EXPECT_EQ(back.image[8], i) << names[i] << " holds its own device's settings";
  }
}

TEST_F(Backup, FailedBlockReadLeavesNoFileAndTheOlderFileSurvives) {
  const std::string name = "2026_02_03_09_05.prmz";
  ChooseFile(name, {'o', 'l', 'd'});
  // No reply ever comes once the rule starts, so the job fails after some blocks were already
  // read.
  dev.device.Plan().Add(test::Silent(device::kReadBlock, 1 + 40));  // from block 40 on
  try {
    BackupSettings(*ctx);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    // The failure leaves the job as an Exception; ui.Shown() stays empty, so the job showed
    // nothing itself.
    EXPECT_STREQ(e.what(), texts::kNoLink);
  }
  EXPECT_EQ(Files(), std::vector<std::string>{name});
  // The older file under the same dated name keeps its bytes.
  EXPECT_EQ(ReadWholeFile(folder / name), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_TRUE(ui.Shown().empty());
  EXPECT_EQ(ui.events.back(), "destroy(port open)");
  EXPECT_FALSE(PortOpen());
  // The job guard is released even though the job left by an exception.
  EXPECT_FALSE(guard.Busy());
}

TEST_F(Backup, WriteFailureNamesTheFileAndReason) {
  struct Case {
    const char* name;
    std::optional<std::filesystem::path> output;
    std::string named;  // as the message names the file
  };
  // A named file where a folder of that name stands (the rename fails and the folder stays), and
  // a dated name in a current folder that has been removed (Windows keeps the current folder
  // from being removed).
  std::filesystem::create_directory(folder / "taken.prmz");
  std::vector<Case> cases = {
      {"--output on a folder", folder / "taken.prmz", PathText(folder / "taken.prmz")},
  };
#ifndef _WIN32
  cases.push_back({"dated name, folder gone", std::nullopt, "2026_02_03_09_05.prmz"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.output) {
      // POSIX allows removing the process's current folder, after which any write relative to it
      // fails.
      std::filesystem::create_directory(folder / "gone");
      std::filesystem::current_path(folder / "gone");
      std::filesystem::remove(folder / "gone");
    }
    try {
      BackupSettings(*ctx, c.output);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      std::string text = e.what();
      // The comparison is a prefix test: the message names the file and then continues with the
      // system's reason after ": ".
      EXPECT_EQ(text.rfind(std::string(texts::kCannotWriteFile) + c.named + ": ", 0), 0u) << text;
      EXPECT_TRUE(e.Code());
    }
    EXPECT_TRUE(ui.Shown().empty());
    EXPECT_FALSE(PortOpen());
  }
  // Points the current folder back at the test folder, since "gone" no longer exists.
  std::filesystem::current_path(folder);
  EXPECT_EQ(Files(), std::vector<std::string>{"taken.prmz"}) << "no temporary file is left";
  EXPECT_TRUE(std::filesystem::is_directory(folder / "taken.prmz"));
}

// A production line's backups go into its folder, by the naming rule there.
TEST_F(Backup, ABackupFolderTakesTheDatedNamesNeverReplacingOne) {
  std::filesystem::create_directory(folder / "line");
  ctx->backup_folder = folder / "line";
  JobResult first = BackupSettings(*ctx);
  JobResult second = BackupSettings(*ctx);
  EXPECT_EQ(first.settings_file, folder / "line" / "2026_02_03_09_05.prmz");
  EXPECT_EQ(second.settings_file, folder / "line" / "2026_02_03_09_05_2.prmz");
  EXPECT_EQ(ui.Shown().back(),
            std::string("info:") + texts::kSavedToFile + PathText(*second.settings_file));
  EXPECT_EQ(Files(), std::vector<std::string>{"line"}) << "nothing in the current folder";
}

TEST_F(Backup, FrontEndMayNameTheFileWhichIsReplacedAsAsked) {
  std::filesystem::path out = folder / "named.prmz";
  // A file named named.prmz is already there; an explicitly named output replaces it instead of
  // taking a numbered name.
  ChooseFile("named.prmz", {'o', 'l', 'd'});
  JobResult result = BackupSettings(*ctx, out);
  EXPECT_EQ(result.outcome, JobOutcome::kDone);
  EXPECT_EQ(result.settings_file, out);
  EXPECT_EQ(ui.Shown(), Events{std::string("info:") + texts::kSavedToFile + PathText(out)});
  // The full 4066-byte backup stands in place of the three-byte older file.
  EXPECT_EQ(std::filesystem::file_size(out), 4066u);
  EXPECT_EQ(Files(), std::vector<std::string>{"named.prmz"});
}

}  // namespace
}  // namespace qv
