/*
 * Checks two helpers that are table-driven. ShellWord quotes a single argument only when a POSIX
 * or Windows shell would otherwise split or expand it. FinishCommand builds the command line that
 * finishes a service job stopped at a given stage. FinishCommand's expected lines contain words
 * quoted the way ShellWord quotes them, so the two are checked together.
 */
#include "apps/cli/finish_command.h"

#include <gtest/gtest.h>

namespace qv::cli {
namespace {

using platform::PathStyle;

TEST(ShellWord, QuotesOnlyWhatTheShellWouldReadOtherwise) {
  struct Case {
    std::string word;
    PathStyle style;
    std::string expected;
  };
  // POSIX quoting wraps the word in single quotes and writes an inner quote as '\'' (close,
  // escaped quote, reopen), so it's.prmz becomes 'it'\''s.prmz'. An empty word becomes '' so it
  // still counts as an argument. Cyrillic letters and underscores stay bare, and Windows uses
  // double quotes for a space or an ampersand.
  const Case cases[] = {
      {"/dev/ttyACM0", PathStyle::kPosix, "/dev/ttyACM0"},
      {"настройки_2.prmz", PathStyle::kPosix, "настройки_2.prmz"},
      {"my backup.prmz", PathStyle::kPosix, "'my backup.prmz'"},
      {"it's.prmz", PathStyle::kPosix, "'it'\\''s.prmz'"},
      {"$HOME;rm", PathStyle::kPosix, "'$HOME;rm'"},
      {"", PathStyle::kPosix, "''"},
      {"C:\\Прошивки\\fw.rom", PathStyle::kWindows, "C:\\Прошивки\\fw.rom"},
      {"C:\\My files\\fw.rom", PathStyle::kWindows, "\"C:\\My files\\fw.rom\""},
      {"a&b.rom", PathStyle::kWindows, "\"a&b.rom\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShellWord(c.word, c.style), c.expected) << c.word;
  }
}

TEST(FinishCommand, NamesWhatIsLeftFromTheStageItStoppedAt) {
  Options device;
  device.command = Command::kService;
  device.port_choice = PortChoice::kDevice;
  device.device_path = "/dev/ttyACM0";
  device.file = "new fw.rom";
  // The three option sets differ only in how the port is chosen: by device path, by COM number
  // (with its own settle time and output file), or automatically.
  Options port = device;
  port.port_choice = PortChoice::kNumber;
  port.port_number = 5;
  port.settle_ms = 2500;
  port.output = "saved.prmz";
  Options automatic = device;
  automatic.port_choice = PortChoice::kAuto;

  struct Case {
    const char* name;
    const Options& options;
    ServiceStage stage;
    std::string expected;
  };
  // This restore tail is shared by every stage after the upload: it names the backup file, waits
  // for the re-plug and then verifies.
  const std::string restore = " restore 2026_02_03_09_05_2.prmz --wait-replug --verify";
  // A backup stop repeats the whole service. An upload stop chains the upload, without a safety
  // copy, to the restore with &&, so the restore runs only if the upload succeeds. Automatic port
  // choice adds no port option. A settle of 2500 ms prints as 2.5, and --output appears only in
  // the backup stage's line.
  const Case cases[] = {
      {"backup: nothing written, the service again", device, ServiceStage::kBackup,
       "quorvane-cli --device /dev/ttyACM0 service 'new fw.rom'"},
      {"backup, with its own file and settle time", port, ServiceStage::kBackup,
       "quorvane-cli --port 5 service 'new fw.rom' --output saved.prmz --settle 2.5"},
      {"upload: the upload, then the restore", device, ServiceStage::kUpload,
       "quorvane-cli --device /dev/ttyACM0 upload 'new fw.rom' --no-safety-copy && "
       "quorvane-cli --device /dev/ttyACM0" +
           restore},
      {"re-plug wait", automatic, ServiceStage::kReplug, "quorvane-cli" + restore},
      {"restore", device, ServiceStage::kRestore, "quorvane-cli --device /dev/ttyACM0" + restore},
      {"read-back", port, ServiceStage::kVerify,
       "quorvane-cli --port 5 restore 2026_02_03_09_05_2.prmz --wait-replug --settle 2.5 "
       "--verify"},
  };
  for (const Case& c : cases) {
    // kPosix makes the file name 'new fw.rom' come out in single quotes.
    EXPECT_EQ(FinishCommand(c.options, c.stage, "2026_02_03_09_05_2.prmz", PathStyle::kPosix),
              c.expected)
        << c.name;
  }
}

}  // namespace
}  // namespace qv::cli
