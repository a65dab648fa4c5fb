// The CLI run as a child process against the simulated device on a pseudo-terminal: the real
// serial path, the real exit codes and the texts on stdout and stderr.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "cli_fixture.h"
#include "jobs/job_texts.h"
#include "jobs/settings_file.h"
#include "link/link_texts.h"
#include "sim/device_model.h"

namespace qv::cli {
namespace {

// The type is printed as two hex digits and the version as four, in lowercase: 7 gives 0x07, and
// 0x0ABC gives 0x0abc.
TEST_F(CliEndToEnd, IdentifyPrintsTypeAndVersionInFixedWidthLowercaseHex) {
  StartDevice({"--type", "7", "--version", "0x0ABC"});
  ChildResult r = OnDevice({"identify"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "type=0x07 version=0x0abc\n");
}

TEST_F(CliEndToEnd, IdentifyOfTheDefaultDevice) {
  StartDevice();
  ChildResult r = OnDevice({"identify"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The simulator's default device is type 0x21, version 0x0405.
  EXPECT_EQ(r.out, "type=0x21 version=0x0405\n");
  EXPECT_EQ(r.err, "") << "a device that answers at once shows no connection stage";
}

// The silent fault never answers, so a 1 s connection timeout ends with exit 1 and the no-link
// text.
TEST_F(CliEndToEnd, ConnectTimeoutEndsWithTheLastFailure) {
  StartDevice({"--fault", "silent"});
  ChildResult r = Cli({"--device", Pty(), "--connect-timeout", "1", "identify"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(std::string(texts::kNoLink) + "\n"), std::string::npos) << r.err;
  // The connection stage shows once the first Identify has failed.
  EXPECT_TRUE(r.err.starts_with(std::string(texts::kConnecting) + "\n")) << r.err;
  // One attempt (three tries of 100 ms), the pause cut at the limit, one more attempt.
  EXPECT_GE(r.wall_ms, 1000);
  // The upper bound leaves room for process startup but not for a third attempt.
  EXPECT_LT(r.wall_ms, 2500);
  // Two attempts of three tries each: 2 × 3 = 6 Identify requests.
  EXPECT_EQ(Requests().size(), 6u);
}

// The busy fault must be reported with its own text, not as a missing link.
TEST_F(CliEndToEnd, BusyDeviceGivesItsOwnText) {
  StartDevice({"--fault", "busy"});
  ChildResult r = Cli({"--device", Pty(), "--connect-timeout", "0.5", "identify"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find(texts::kBusy), std::string::npos) << r.err;
}

TEST_F(CliEndToEnd, CtrlCDuringTheConnectionPauseCancelsAtOnce) {
  StartDevice({"--fault", "silent"});
  ChildOptions options;
  options.interrupt_after_ms = 800;  // inside the 3000 ms pause after the first attempt
  ChildResult r = Cli({"--device", Pty(), "--connect-timeout", "0", "identify"}, options);
  // 130 = 128 + SIGINT (2).
  EXPECT_EQ(r.exit_code, 130);
  // The cancel must land within 1000 ms of the signal, long before the 3000 ms pause would end.
  EXPECT_LT(r.wall_ms, 800 + 1000);
  EXPECT_EQ(r.err.find(texts::kNoLink), std::string::npos) << "a cancel shows no failure";
}

TEST_F(CliEndToEnd, DeviceThatCannotBeOpened) {
  // Opening a path that does not exist reports the system's reason for ENOENT.
  ChildResult r = Cli({"--device", (dir_ / "no-such-tty").string(), "identify"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("cannot open the device " + (dir_ / "no-such-tty").string() +
                       ": No such file or directory"),
            std::string::npos)
      << r.err;
}

// What is no serial terminal is refused at once, before anything is written to it.
TEST_F(CliEndToEnd, DeviceThatIsNoSerialPortIsRefused) {
  // An empty regular file.
  std::ofstream(dir_ / "plain.bin").close();
  // The paths are a character device that is no tty, a regular file, and a directory.
  for (std::string path :
       {std::string("/dev/null"), (dir_ / "plain.bin").string(), dir_.string()}) {
    SCOPED_TRACE(path);
    ChildResult r = Cli({"--device", path, "backup", "--output", "b.prmz"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "quorvane-cli: cannot open the device " + path + ": not a serial port\n");
    // Under 2 s means no connection attempt was made on any of them.
    EXPECT_LT(r.wall_ms, 2000);
  }
  // Still empty afterwards, so nothing was written to it.
  EXPECT_EQ(fs::file_size(dir_ / "plain.bin"), 0u);
  EXPECT_FALSE(fs::exists(dir_ / "b.prmz"));
}

// A port that another program holds is there, and its open fails with the system's reason, kept
// by the link: the command ends at once, and nothing reaches the device.
TEST_F(CliEndToEnd, PortHeldByAnotherProgram) {
  StartDevice();
  // O_NOCTTY keeps the pty from becoming this test's controlling terminal, and O_CLOEXEC keeps
  // children from inheriting it.
  int other = ::open(Pty().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  // The expected text carries EWOULDBLOCK's message, so the tool's open must fail on this held
  // lock.
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  ChildResult r = OnDevice({"identify"});
  ::close(other);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "quorvane-cli: cannot open the device " + Pty() + ": " +
                       std::generic_category().message(EWOULDBLOCK) +
                       "; another program holds the port (a terminal program, ModemManager, a "
                       "second copy of this tool); close it and try again\n");
  // An empty request log shows the simulator received nothing.
  EXPECT_TRUE(Requests().empty());
}

TEST_F(CliEndToEnd, AutomaticSearchIsTheDefaultAndSaysWhenTheDeviceIsNotThere) {
  // No device of ours is plugged into the machine that runs the tests.
  ChildResult r = Cli({"identify"});
  // Without --device the tool searches for itself; it finds nothing, exits 1, and stderr ends with
  // its not-found text.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.err.ends_with("Не вижу МК.\n")) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(CliEndToEnd, BadCommandLinesShowUsageAndSendNothing) {
  StartDevice();
  // The lines are an unknown command, --port beside --device, upload without a file, and a timeout
  // that is not a number.
  const std::vector<std::vector<std::string>> lines = {
      {"--device", Pty(), "frobnicate"},
      {"--device", Pty(), "--port", "2", "identify"},
      {"--device", Pty(), "upload"},
      {"--device", Pty(), "--connect-timeout", "soon", "identify"},
  };
  for (const auto& line : lines) {
    SCOPED_TRACE(testing::PrintToString(line));
    ChildResult r = Cli(line);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Usage: quorvane-cli"), std::string::npos) << r.err;
  }
  // Each line is refused before the port is opened, so the simulator logs no request.
  EXPECT_TRUE(Requests().empty());
}

TEST_F(CliEndToEnd, UploadProgramsEveryPageAndReportsOnStdout) {
  StartDevice();
  // The same arguments give, in the info test below, three pages at load address 0x8000.
  WriteFile(dir_ / "fw.rom", MakeRom(3, 0x21, 0x0405, 0x8000));
  ChildResult r = OnDevice({"upload", "fw.rom"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, std::string(texts::kUploadDone) + "\n");
  // Progress goes to stderr as plain lines, since stderr is no terminal here.
  EXPECT_NE(r.err.find("Загрузка прошивки... 33%\nЗагрузка прошивки... 67%\n"
                       "Загрузка прошивки... 100%\n"),
            std::string::npos)
      << r.err;
  // The three pages programmed at their addresses, low byte first, then the closing sequence.
  std::vector<std::string> pages = RequestsFor(20);
  ASSERT_EQ(pages.size(), 3u);
  // Addresses go low byte first: 00 80 00 00 is 0x8000, and the third page's 00 88 00 00 is
  // 0x8800, 0x400 further on per page.
  EXPECT_NE(pages[0].find("payload=4: 00 80 00 00 "), std::string::npos) << pages[0];
  EXPECT_NE(pages[2].find("payload=4: 00 88 00 00 "), std::string::npos) << pages[2];
  // 32 requests of command 10 per page.
  EXPECT_EQ(RequestsFor(10).size(), 3u * 32);
  // One request of command 6 closes the upload.
  EXPECT_EQ(RequestsFor(6).size(), 1u);
}

TEST_F(CliEndToEnd, UploadOfAnImageForAnotherVersionFailsBeforeAnyPage) {
  StartDevice();
  // Version 0x0406 against the device's 0x0405.
  WriteFile(dir_ / "fw.rom", MakeRom(2, 0x21, 0x0406, 0x8000));
  ChildResult r = OnDevice({"upload", "fw.rom"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find(std::string(texts::kTypeMismatch) + "\n"), std::string::npos) << r.err;
  // No page was sent: neither command 10 nor command 20 appears.
  EXPECT_TRUE(RequestsFor(10).empty());
  EXPECT_TRUE(RequestsFor(20).empty());
}

TEST_F(CliEndToEnd, InputFilesRefusedBeforeThePortIsOpened) {
  StartDevice();
  // Three bytes are too short to be a firmware file, and 61 zero bytes are refused as a damaged
  // settings file.
  WriteFile(dir_ / "short.rom", {0x21, 0x05, 0x04});
  WriteFile(dir_ / "short.prmz", std::vector<uint8_t>(61, 0));
  struct Case {
    std::vector<std::string> args;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{"upload", "short.rom"}, texts::kFirmwareFileDamaged},
      {{"restore", "short.prmz", "--yes"}, texts::kSettingsFileDamaged},
      {{"upload", "missing.rom"}, std::string(texts::kCannotReadFile) + "missing.rom"},
      {{"backup", "--output", "no-folder/x.prmz"}, "no-folder"},
      // Without --yes and without a terminal the re-plug question cannot be asked.
      {{"restore", "short.prmz"}, "needs a terminal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ChildResult r = OnDevice(c.args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
  }
  // Every case fails while reading its arguments or files, so the simulator logs no request.
  EXPECT_TRUE(Requests().empty());
}

TEST_F(CliEndToEnd, BackupWritesTheDatedFileInTheCurrentFolder) {
  StartDevice();
  ChildResult r = OnDevice({"backup"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_TRUE(r.out.starts_with(texts::kSavedToFile)) << r.out;
  std::string name = r.out.substr(std::string(texts::kSavedToFile).size());
  name.pop_back();  // the line end
  // Only the length of the date-based name is checked, against a sample of the same pattern.
  EXPECT_EQ(name.size(), std::string("2026_02_03_09_05.prmz").size()) << name;
  SettingsFile file = DecodeSettingsFile(ReadFile(dir_ / name));
  EXPECT_EQ(file.version, 0x0405);
  // Blocks 1 to 127 exactly as the device holds them.
  auto settings = sim::DeviceModel::DefaultSettings();
  // The file's image starts at block 1, which is byte 32 of the memory.
  EXPECT_TRUE(std::equal(file.image.begin(), file.image.end(), settings.begin() + 32));
  // One command-5 read for each of the 127 blocks.
  EXPECT_EQ(RequestsFor(5).size(), 127u);
}

TEST_F(CliEndToEnd, BackupThatTimesOutLeavesNoFile) {
  StartDevice({"--fault", "silent"});
  ChildResult r =
      Cli({"--device", Pty(), "--connect-timeout", "0.3", "backup", "--output", "out.prmz"});
  // With a 0.3 s connection limit the backup fails before any output file is created.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find(texts::kNoLink), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "out.prmz"));
}

TEST_F(CliEndToEnd, RestoreWithYesWritesTheSavedAreasBack) {
  StartDevice();
  // A backup of the default device gives the file that is restored later.
  ASSERT_EQ(OnDevice({"backup", "--output", "saved.prmz"}).exit_code, 0);
  // The device again, with the first byte of area 1 changed since the backup.
  auto changed = sim::DeviceModel::DefaultSettings();
  size_t first_area = sim::DeviceModel::DefaultAreas().at(0).start;
  changed[first_area] ^= 0xFF;
  WriteFile(dir_ / "changed.img", std::vector<uint8_t>(changed.begin(), changed.end()));
  // The restarted device starts from changed.img and saves its memory to after.img, so the test
  // can inspect what the restore wrote.
  StartDevice({"--settings", (dir_ / "changed.img").string(), "--settings-out",
               (dir_ / "after.img").string()});

  ChildResult r = OnDevice({"restore", "saved.prmz", "--yes"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, std::string(texts::kSettingsWritten) + "\n");
  EXPECT_EQ(r.err.find(texts::kReplugPrompt), std::string::npos) << "--yes asks nothing";
  // One command 7 for each default area.
  EXPECT_EQ(RequestsFor(7).size(), sim::DeviceModel::DefaultAreas().size());
  std::vector<uint8_t> after = ReadFile(dir_ / "after.img");
  ASSERT_EQ(after.size(), changed.size());
  // The flipped byte is back at its default value.
  EXPECT_EQ(after[first_area], sim::DeviceModel::DefaultSettingsByte(first_area));
}

TEST_F(CliEndToEnd, RestoreAsksOnTheTerminalAndDrawsABar) {
  StartDevice();
  ASSERT_EQ(OnDevice({"backup", "--output", "saved.prmz"}).exit_code, 0);
  size_t before = Requests().size();

  // RunChild types this answer once the prompt has appeared on the terminal.
  ChildOptions no;
  no.terminal = true;
  no.input = "n\n";
  ChildResult declined = OnDevice({"restore", "saved.prmz"}, no);
  // Declining ends with 1.
  EXPECT_EQ(declined.exit_code, 1);
  EXPECT_NE(declined.err.find(texts::kReplugPrompt), std::string::npos) << declined.err;
  EXPECT_EQ(Requests().size(), before) << "No sends nothing";

  ChildOptions yes;
  yes.terminal = true;
  yes.input = "y\n";
  ChildResult r = OnDevice({"restore", "saved.prmz"}, yes);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, std::string(texts::kSettingsWritten) + "\n");
  // On a terminal the progress is one line redrawn in place, with a bar.
  EXPECT_NE(r.err.find("\rЗапись настроек... [##############################] 100%"),
            std::string::npos)
      << r.err;
}

TEST_F(CliEndToEnd, InfoDescribesBothFileKindsWithoutADevice) {
  WriteFile(dir_ / "fw.rom", MakeRom(3, 0x21, 0x0405, 0x8000));
  ChildResult rom = Cli({"info", "fw.rom"});
  EXPECT_EQ(rom.exit_code, 0) << rom.err;
  // size=3079 is the size of the file.
  EXPECT_EQ(rom.out, "type=0x21 version=0x0405 load_address=0x00008000 pages=3 size=3079\n");

  std::vector<uint8_t> image(kSettingsImageBytes, 0);
  // Byte 0 is the area count, and byte 1 is the firmware.
  image[0] = 1;
  image[1] = 0x05;
  // Bytes 4–5 give the start, 0x0040, and byte 6 the length, 12, which show up as "start=0x0040
  // length=12".
  image[4] = 0x40;
  image[6] = 12;
  WriteFile(dir_ / "s.prmz", EncodeSettingsFile(0x0405, image));
  ChildResult prmz = Cli({"info", "s.prmz"});
  EXPECT_EQ(prmz.exit_code, 0) << prmz.err;
  EXPECT_EQ(prmz.out,
            "version=0x0405 size=4066 count=1 firmware=0x05\narea=1 start=0x0040 length=12\n");

  // A name that is neither file kind ends with 2.
  EXPECT_EQ(Cli({"info", "notes.txt"}).exit_code, 2);
}

TEST_F(CliEndToEnd, PortTableFromTheIniBesideTheExecutable) {
  StartDevice();
  // A copy of the program with the main program's ini beside it, which maps COM3 to the pty.
  fs::path bin = dir_ / "bin";
  fs::create_directories(bin);
  fs::copy_file(kCli, bin / "quorvane-cli");
  // The ini lines end with \r\n.
  std::ofstream(bin / "quorvane.ini") << "[Ports]\r\nCOM3=" << Pty() << "\r\n";
  auto ini_before = ReadFile(bin / "quorvane.ini");
  ChildOptions options;
  // The copy in bin runs instead of kCli, so the ini beside it is the one read.
  options.args = {(bin / "quorvane-cli").string()};

  ChildResult ports = Cli({"ports"}, options);
  EXPECT_EQ(ports.exit_code, 0) << ports.err;
  // COM3 is listed with the pty's path, followed by three "-" columns.
  EXPECT_NE(ports.out.find("COM3\t" + Pty() + "\t-\t-\t-\n"), std::string::npos) << ports.out;
  EXPECT_TRUE(ports.out.ends_with("auto\tnone\n")) << ports.out;

  // --port 3 resolves through the ini's COM3 entry to the pty.
  ChildResult id = Cli({"--port", "3", "--connect-timeout", "5", "identify"}, options);
  EXPECT_EQ(id.exit_code, 0) << id.err;
  EXPECT_EQ(id.out, "type=0x21 version=0x0405\n");
  EXPECT_EQ(ReadFile(bin / "quorvane.ini"), ini_before) << "the ini file is only read";
}

}  // namespace
}  // namespace qv::cli
