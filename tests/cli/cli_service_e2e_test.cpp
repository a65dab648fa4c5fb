// A device's settings are never lost, tried as a person would through the CLI against the
// simulated device on a pseudo-terminal: the safety copy before an upload, backups that never
// replace one another, the read-back of a restore, and the whole service in one command, with
// the device's cable pulled and put back by signals while the CLI waits.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "cli_fixture.h"
#include "jobs/device_waits.h"
#include "jobs/job_texts.h"
#include "jobs/safety_copy.h"
#include "jobs/settings_file.h"
#include "link/link_texts.h"
#include "sim/device_model.h"

namespace qv::cli {
namespace {

using nlohmann::json;
using Settings = sim::DeviceModel::Settings;

// Returns the bare file names in the folder, sorted so that index 0 and comparisons do not depend
// on directory order; a folder that does not exist fills the error code instead of throwing and
// gives an empty list, which the safety-copy tests rely on when no copy was ever made.
std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    files.push_back(e.path().filename());
  std::sort(files.begin(), files.end());
  return files;
}

// The settings of a device of our own: the simulator's defaults with a setting changed in each
// area, so that its own settings can be told from the factory's and from another device's.
Settings OwnSettings() {
  Settings s = sim::DeviceModel::DefaultSettings();
  // Each default area gets 0x42 at the byte one past its start; the restore test reads that byte
  // back from a decoded backup to tell these settings from the factory's.
  for (auto [start, length] : sim::DeviceModel::DefaultAreas())
    s[start + 1] = 0x42;
  return s;
}

// Adds to the CLI fixture the device's link path, a thread that plays the person handling the
// cable while a CLI command runs, and a second simulated device for the row that plugs in another
// one.
class DeviceSettingsEndToEnd : public CliEndToEnd {
 protected:
  void SetUp() override {
    CliEndToEnd::SetUp();
    // The link is a path in the test folder; the tests watch it vanish and come back to see the
    // cable pulled and re-plugged.
    link_ = (dir_ / "device").string();
    Settings own = OwnSettings();
    WriteFile(dir_ / "own.img", std::vector<uint8_t>(own.begin(), own.end()));
    // The first argument of MakeRom matches the number of command 20 requests an upload sends:
    // three for fw.rom here, twelve for big.rom below.
    WriteFile(dir_ / "fw.rom", MakeRom(3, 0x21, 0x0405, 0x8000));
  }
  void TearDown() override {
    // The cable thread signals device_, so it is joined before the processes stop; a std::thread
    // still joinable when destroyed would end the program.
    if (cable_.joinable()) cable_.join();
    other_.Stop();
    CliEndToEnd::TearDown();
  }

  // The device with our settings, on the link, keeping its settings memory in after.img.
  void StartOwnDevice(std::vector<std::string> faults = {}) {
    // Fault options go after the link and settings options, so each table row's faults reach the
    // simulator unchanged.
    std::vector<std::string> options = {"--link",         link_,
                                        "--settings",     (dir_ / "own.img").string(),
                                        "--settings-out", (dir_ / "after.img").string()};
    options.insert(options.end(), faults.begin(), faults.end());
    StartDevice(options);
  }
  // The device's settings memory once it has stopped.
  std::vector<uint8_t> FinalSettings() {
    // after.img is read only once the device has stopped, because the memory is kept in that file
    // at that point; any later use of device_ in the test follows this call.
    device_.Stop();
    return ReadFile(dir_ / "after.img");
  }

  // Waits (up to 20 s) until the condition holds.
  static bool Eventually(const std::function<bool()>& condition) {
    // 1000 tries, 20 ms apart, give the 20 s limit; a condition that never holds returns false and
    // the caller's assertion fails.
    for (int i = 0; i < 1000; ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Waits until the device has received `count` requests with the command.
  bool Received(int command, size_t count = 1) {
    return Eventually([&] { return RequestsFor(command).size() >= count; });
  }
  // What the person does once the upload has finished: pull the cable (by default too early,
  // during the device's own time), wait, and plug it back in, or plug in another device instead.
  void ReplugAfterTheUpload(std::function<void()> plug_in = {}, int pull_after_ms = 300) {
    // The thread runs while the CLI command blocks the test; every caller joins cable_ before
    // assigning it again, since assigning to a joinable thread ends the program.
    cable_ = std::thread([this, plug_in, pull_after_ms] {
      // The first command 6 request marks the end of the upload; if none arrives within 20 s, the
      // thread leaves the cable alone.
      if (!Received(6)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(pull_after_ms));
      // SIGUSR1 pulls the cable and SIGUSR2 plugs it back in, as the restore test shows by
      // watching the link path disappear and reappear.
      device_.Signal(SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      // With a callback, the own device stays unplugged and the callback puts something else on
      // the link.
      if (plug_in) {
        plug_in();
      } else {
        device_.Signal(SIGUSR2);
      }
    });
  }
  // The connect timeout is given as a string because it goes into argv; the failure table passes
  // "8" to keep a stalled stage short.
  ChildResult Service(std::vector<std::string> extra = {}, const std::string& timeout = "15") {
    std::vector<std::string> args = {"--device", link_,    "--connect-timeout", timeout, "--json",
                                     "service",  "fw.rom", "--settle",          "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Cli(args);
  }

  std::string link_;
  std::thread cable_;
  test::BackgroundProcess other_;
};

// Parsing with exceptions off gives a discarded value on bad output; the test then records a
// failure and returns an empty object, so lookups in it yield null instead of throwing.
json JsonOf(const ChildResult& r) {
  json object = json::parse(r.out, nullptr, false);
  EXPECT_TRUE(object.is_object()) << r.out;
  return object.is_object() ? object : json::object();
}

TEST_F(DeviceSettingsEndToEnd, ServiceKeepsTheDevicesSettingsThroughANewFirmware) {
  StartOwnDevice();
  // The person waits out the device's own time, as the countdown asks.
  ReplugAfterTheUpload({}, 10500);
  // 10500 ms lets the device's ten-second countdown pass before the pull, so no warning is
  // expected below.
  ChildResult r = Service();
  // Joined before the checks, so every signal has been sent before FinalSettings stops the device.
  cable_.join();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  json result = JsonOf(r);
  EXPECT_EQ(result["command"], "service");
  std::vector<std::string> stages;
  for (const auto& s : result["stages"]) {
    stages.push_back(s["stage"]);
    EXPECT_EQ(s["outcome"], "done") << s;
  }
  EXPECT_EQ(stages, (std::vector<std::string>{"backup", "upload", "replug", "restore", "verify"}));
  EXPECT_EQ(result["verified"], true);
  EXPECT_FALSE(result.contains("finish"));
  ASSERT_TRUE(result["file"].is_string());
  // 4066 bytes is the size every backup in these tests has; the failure table checks the same
  // number.
  EXPECT_EQ(fs::file_size(dir_ / std::string(result["file"])), 4066u) << "the backup is kept";
  // A person reads the device's ten seconds counted down, the re-plug stages and one closing
  // message, which names the backup; each stage keeps its own message in the result.
  for (const std::string& text :
       {ResetStageText(10), ResetStageText(1), std::string(texts::kReplugUnplug),
        std::string(texts::kReplugGone), texts::kServiceDone + std::string(result["file"])}) {
    EXPECT_NE(r.err.find(text), std::string::npos) << text;
  }
  // Only the single closing message reaches stderr; the upload's own text lives on only as the
  // upload stage's message.
  EXPECT_EQ(r.err.find(texts::kUploadDone), std::string::npos) << r.err;
  EXPECT_EQ(result["stages"][1]["message"], texts::kUploadDone);
  EXPECT_EQ(result["message"], texts::kServiceDone + std::string(result["file"]));
  EXPECT_FALSE(result.contains("warning")) << "the device was left in for its own time";
  // Three command 20 requests, one per page of the three-page fw.rom.
  EXPECT_EQ(RequestsFor(20).size(), 3u) << "the firmware went in";
  Settings own = OwnSettings();
  EXPECT_EQ(FinalSettings(), std::vector<uint8_t>(own.begin(), own.end()))
      << "the device ends with the settings it had before the upload";
}

// Without the service: the upload's reset loses the settings at the re-plug, and a restore of
// the backup made before brings them back, read back.
TEST_F(DeviceSettingsEndToEnd, AnUploadLosesTheSettingsAndTheRestoreBringsThemBack) {
  StartOwnDevice();
  ASSERT_EQ(Cli({"--device", link_, "backup", "--output", "before.prmz"}).exit_code, 0);
  ASSERT_EQ(Cli({"--device", link_, "upload", "fw.rom"}).exit_code, 0);
  device_.Signal(SIGUSR1);
  // The unplug removes the link path, and the next backup must wait for it to come back.
  ASSERT_TRUE(Eventually([this] { return !fs::exists(link_); })) << "unplugged";
  device_.Signal(SIGUSR2);
  ASSERT_TRUE(Eventually([this] { return fs::exists(link_); })) << "plugged back in";
  // A connect timeout gives the re-plugged device time to answer before the backup gives up.
  ASSERT_EQ(Cli({"--device", link_, "--connect-timeout", "5", "backup", "--output", "reset.prmz"})
                .exit_code,
            0);
  SettingsFile before = DecodeSettingsFile(ReadFile(dir_ / "before.prmz"));
  SettingsFile reset = DecodeSettingsFile(ReadFile(dir_ / "reset.prmz"));
  // The decoded image is read at index area + 1 - 32 for the byte that OwnSettings changed in the
  // first area.
  size_t area = sim::DeviceModel::DefaultAreas()[0].start;
  EXPECT_EQ(before.image[area + 1 - 32], 0x42);
  EXPECT_EQ(reset.image[area + 1 - 32], sim::DeviceModel::kFactoryByte) << "the settings are gone";

  ChildResult restore = Cli({"--device", link_, "restore", "before.prmz", "--yes", "--verify"});
  EXPECT_EQ(restore.exit_code, 0) << restore.err;
  // stdout carries only the written-settings line; the checking text goes to stderr.
  EXPECT_EQ(restore.out, std::string(texts::kSettingsWritten) + "\n");
  EXPECT_NE(restore.err.find(texts::kCheckingSettings), std::string::npos) << restore.err;
  ASSERT_EQ(Cli({"--device", link_, "backup", "--output", "after.prmz"}).exit_code, 0);
  // The backup after the restore must match the one taken before the upload byte for byte.
  EXPECT_EQ(ReadFile(dir_ / "after.prmz"), ReadFile(dir_ / "before.prmz"));
}

TEST_F(DeviceSettingsEndToEnd, EachFailureStopsAtItsStageWithTheBackupKeptAndTheWayToFinish) {
  struct Row {
    std::string name;
    std::vector<std::string> faults;
    bool replug;              // the person re-plugs the device after the upload
    bool other_device;        // ...but plugs in another device (another version) instead
    std::string stage;        // where the service stops
    std::string message;      // the stage's message begins so
    std::string finish_tail;  // the command to finish ends so
  };
  // Every row's finish command ends with this restore tail; the upload row's command also re-runs
  // the upload ahead of it.
  const std::string restore_finish = " --wait-replug --settle 0 --verify";
  const std::vector<Row> rows = {
      {"pulled during the upload",
       {"--fault", "unplug:from=200,cmd=10"},
       false,
       false,
       "upload",
       texts::kNoLink,
       restore_finish},
      {"pulled during the restore",
       {"--fault", "unplug:cmd=12"},
       true,
       false,
       "restore",
       texts::kNoLink,
       restore_finish},
      {"another device plugged in",
       {},
       false,
       true,
       "restore",
       texts::kDeviceVersionMismatch,
       restore_finish},
      {"a byte stored wrong",
       {"--fault", "miswrite:at=30"},
       true,
       false,
       "verify",
       "Проверка не пройдена: область 1 (адрес 0x0040), байт 30",
       restore_finish},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Removed first, so the size check below sees this row's backup and not one left from an
    // earlier row.
    fs::remove_all(dir_ / "saved.prmz");
    StartOwnDevice(row.faults);
    // The other device answers with version 0x0406, so the service meets a version mismatch at its
    // restore; the own device is never re-plugged in that row.
    if (row.other_device) {
      ReplugAfterTheUpload([this] {
        other_.Start({kDevsim, "--link", link_, "--version", "0x0406"},
                     (dir_ / "other.out").string(), (dir_ / "other.log").string());
      });
    } else if (row.replug) {
      ReplugAfterTheUpload();
    }
    ChildResult r = Service({"--output", "saved.prmz"}, "8");
    // Rows without a re-plug never start the thread, so it is joined only when it runs.
    if (cable_.joinable()) cable_.join();
    EXPECT_EQ(r.exit_code, 1) << r.err;
    json result = JsonOf(r);
    EXPECT_EQ(result["stopped_at"], row.stage);
    ASSERT_TRUE(result["stages"].is_array());
    const json& last = result["stages"].back();
    EXPECT_EQ(last["stage"], row.stage);
    EXPECT_EQ(last["outcome"], "failed");
    ASSERT_TRUE(last["message"].is_string()) << last;
    // rfind with position 0 returns 0 only when the message begins with the row's text, so this is
    // a prefix check.
    EXPECT_EQ(std::string(last["message"]).rfind(row.message, 0), 0u) << last;
    EXPECT_EQ(fs::file_size(dir_ / "saved.prmz"), 4066u) << "the backup is kept";
    EXPECT_NE(r.err.find("quorvane-cli: the service stopped at its " + row.stage +
                         " stage; the backup saved.prmz is kept"),
              std::string::npos)
        << r.err;
    // Where the settings are, in the system's words; a device pulled during its own time after
    // the upload is named with a warning.
    EXPECT_NE(r.err.find(std::string(texts::kServiceSettingsKept) + "saved.prmz"),
              std::string::npos)
        << r.err;
    // Every row that got past the upload had the cable pulled 300 ms after command 6, inside the
    // device's own time, so those rows expect the warning; the upload row never reached that
    // point.
    const bool counted = row.stage != "upload";
    EXPECT_EQ(result.contains("warning"), counted) << r.err;
    // The text expects an unplug time that starts with "0.", which fits the 300 ms pull.
    EXPECT_EQ(r.err.find("quorvane-cli: warning: the device was unplugged 0.") != std::string::npos,
              counted)
        << r.err;
    std::string finish = result["finish"];
    EXPECT_NE(r.err.find("to finish the work by hand: " + finish + "\n"), std::string::npos);
    EXPECT_TRUE(finish.starts_with("quorvane-cli --device " + link_)) << finish;
    EXPECT_TRUE(finish.ends_with("restore saved.prmz" + row.finish_tail)) << finish;
    // A failure during the upload leaves the firmware unwritten, so the finish command repeats the
    // upload without a new safety copy and joins it to the restore with &&.
    if (row.stage == "upload") {
      EXPECT_NE(finish.find(" upload fw.rom --no-safety-copy && "), std::string::npos) << finish;
    }
    // The second device is stopped so its link does not carry into the next row.
    other_.Stop();
  }
}

// The command the service names finishes the work: run as a person would paste it.
TEST_F(DeviceSettingsEndToEnd, TheNamedCommandFinishesTheWork) {
  // The fault drops the link at the first command 12 request, so the service stops in its restore
  // with the backup written.
  StartOwnDevice({"--fault", "unplug:cmd=12"});
  ReplugAfterTheUpload();
  ChildResult failed = Service({}, "8");
  cable_.join();
  ASSERT_EQ(failed.exit_code, 1) << failed.err;
  std::string finish = JsonOf(failed)["finish"];

  // The device was pulled during the restore; the person plugs it back in while the command
  // waits for it.
  cable_ = std::thread([this] {
    // The command below waits for the re-plug; one second later the device comes back.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    device_.Signal(SIGUSR2);
  });
  ChildOptions shell;
  // A shell runs the text as pasted, so its && and quoting are parsed as a person's shell would;
  // PATH puts the folder of the CLI's own copy first, so the bare tool name in the command
  // resolves there.
  shell.args = {"/bin/sh", "-c",
                "PATH=" + fs::path(OwnCopy().args[0]).parent_path().string() + ":$PATH; " + finish};
  // The finish command names the backup by a relative path, so it runs in the test folder.
  shell.working_dir = dir_.string();
  ChildResult done = RunChild(shell);
  cable_.join();
  EXPECT_EQ(done.exit_code, 0) << done.err;
  EXPECT_EQ(done.out, std::string(texts::kSettingsWritten) + "\n");
  Settings own = OwnSettings();
  EXPECT_EQ(FinalSettings(), std::vector<uint8_t>(own.begin(), own.end()));
}

TEST_F(DeviceSettingsEndToEnd, CtrlCDuringTheServicesUploadStopsAfterIt) {
  StartOwnDevice({"--baud", "115200"});
  ChildOptions options;
  // The interrupt comes once 40 command 10 requests are seen, which is in the middle of the
  // upload.
  options.interrupt_when = [this] { return RequestsFor(10).size() >= 40; };
  ChildResult r =
      Cli({"--device", link_, "--json", "service", "fw.rom", "--output", "saved.prmz"}, options);
  EXPECT_EQ(r.exit_code, 130) << r.err;
  EXPECT_NE(r.err.find("is not cut off halfway"), std::string::npos) << r.err;
  // Even when interrupted, all three pages went in, so the firmware is not left half-written.
  EXPECT_EQ(RequestsFor(20).size(), 3u) << "the upload went to its end";
  EXPECT_EQ(RequestsFor(6).size(), 1u);
  json result = JsonOf(r);
  EXPECT_EQ(result["exit"], 130);
  EXPECT_EQ(result["stopped_at"], "replug");
  EXPECT_EQ(result["stages"].back()["outcome"], "cancelled");
  // This run did not pass --settle, so unlike the table's finish commands this one has no --settle
  // 0.
  EXPECT_EQ(std::string(result["finish"]),
            "quorvane-cli --device " + link_ + " restore saved.prmz --wait-replug --verify");
  // No command 12 request was sent, the command the restore fault in the table triggers on, so
  // nothing was restored.
  EXPECT_TRUE(RequestsFor(12).empty()) << "nothing restored";
}

TEST_F(DeviceSettingsEndToEnd, FirstCtrlCDuringAnUploadLetsItFinishAndTheResultIsAnObject) {
  StartOwnDevice({"--baud", "115200"});
  WriteFile(dir_ / "big.rom", MakeRom(12, 0x21, 0x0405, 0x8000));
  ChildOptions options;
  // 64 command 10 requests puts the interrupt inside the twelve-page upload.
  options.interrupt_when = [this] { return RequestsFor(10).size() >= 64; };
  ChildResult r =
      Cli({"--device", link_, "--json", "upload", "big.rom", "--no-safety-copy"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("is not cut off halfway"), std::string::npos) << r.err;
  EXPECT_EQ(RequestsFor(20).size(), 12u);
  json result = JsonOf(r);
  EXPECT_EQ(result["exit"], 0);
  EXPECT_EQ(result["message"], texts::kUploadDone);
  EXPECT_FALSE(result.contains("safety_copy"));
  // A single command 5 request means only the closing read ran and no safety copy was taken.
  EXPECT_TRUE(RequestsFor(5).size() == 1u) << "no safety copy: only the closing read";
}

TEST_F(DeviceSettingsEndToEnd, FirstCtrlCWhileConnectingIsAnObjectToo) {
  StartDevice({"--fault", "silent"});
  ChildOptions options;
  // The silent device never answers, so the interrupt after 600 ms lands while the CLI is still
  // connecting.
  options.interrupt_after_ms = 600;
  ChildResult r =
      Cli({"--device", Pty(), "--connect-timeout", "0", "upload", "fw.rom", "--json"}, options);
  EXPECT_EQ(r.exit_code, 130);
  json result = JsonOf(r);
  EXPECT_EQ(result["exit"], 130);
  EXPECT_EQ(result["ok"], false);
  EXPECT_EQ(result["command"], "upload");
}

TEST_F(DeviceSettingsEndToEnd, TheSafetyCopyOfAnUploadEqualsABackupOfTheDevice) {
  StartOwnDevice();
  ChildResult upload = Cli({"--device", link_, "--json", "upload", "fw.rom"});
  ASSERT_EQ(upload.exit_code, 0) << upload.err;
  // One upload leaves exactly one file in the safety-copy folder.
  std::vector<fs::path> copies = FilesIn(SafetyCopies());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(SafetyCopyOrderOf(copies[0].string())) << copies[0];
  EXPECT_EQ(JsonOf(upload)["safety_copy"], (SafetyCopies() / copies[0]).string());
  EXPECT_NE(upload.err.find("quorvane-cli: the device's settings before the upload are saved in " +
                            (SafetyCopies() / copies[0]).string() + "\n"),
            std::string::npos)
      << upload.err;
  EXPECT_EQ(JsonOf(upload)["message"], texts::kUploadDone) << "the closing message is the system's";

  ASSERT_EQ(Cli({"--device", link_, "backup", "--output", "b.prmz"}).exit_code, 0);
  // The safety copy and a later backup of the same device are the same bytes.
  EXPECT_EQ(ReadFile(SafetyCopies() / copies[0]), ReadFile(dir_ / "b.prmz"));
}

// The desktop program's ini file turns the copy off for the CLI too.
TEST_F(DeviceSettingsEndToEnd, SafetyCopyZeroInTheIniTurnsTheCopyOff) {
  StartOwnDevice();
  // Called before the ini is written, since the ini goes into dir_/bin; an ofstream into a folder
  // that does not exist writes nothing.
  OwnCopy();
  std::ofstream(dir_ / "bin" / "quorvane.ini") << "[Common]\r\nSafetyCopy=0\r\n";
  ChildResult r = Cli({"--device", link_, "--json", "upload", "fw.rom"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(JsonOf(r).contains("safety_copy"));
  EXPECT_TRUE(FilesIn(SafetyCopies()).empty());
  EXPECT_EQ(RequestsFor(5).size(), 1u) << "only the closing read";
}

TEST_F(DeviceSettingsEndToEnd, SafetyCopiesAreTrimmedToTwentyAndNoBackupIsTouched) {
  StartOwnDevice();
  fs::create_directories(SafetyCopies());
  std::vector<std::string> old_copies;
  // Twenty-five old copies, one per minute, oldest first, so old_copies[i] is the i-th oldest.
  for (int minute = 0; minute < 25; ++minute) {
    old_copies.push_back(SafetyCopyName({2020, 1, 1, 12, minute, 0}));
    WriteFile(SafetyCopies() / old_copies.back(), {1});
  }
  // Names outside the safety-copy pattern, including backups by hand, must survive the trim.
  const std::vector<std::string> others = {"2020_01_01_11_00.prmz", "2020_01_01_11_00_2.prmz",
                                           "readme.txt"};
  for (const auto& name : others)
    WriteFile(SafetyCopies() / name, {2});

  ASSERT_EQ(Cli({"--device", link_, "upload", "fw.rom"}).exit_code, 0);
  std::vector<fs::path> left = FilesIn(SafetyCopies());
  // 25 old copies plus the new one make 26; trimming to kSafetyCopiesKept leaves 20 copies plus
  // the three other files.
  EXPECT_EQ(left.size(), kSafetyCopiesKept + others.size());
  for (const auto& name : others)
    EXPECT_NE(std::find(left.begin(), left.end(), name), left.end()) << name;
  // 26 − 20 = 6, so old_copies[0] to old_copies[5] are gone and old_copies[6] is the oldest one
  // kept.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(std::find(left.begin(), left.end(), old_copies[i]), left.end())
        << "the oldest copies went: " << old_copies[i];
  }
  EXPECT_NE(std::find(left.begin(), left.end(), old_copies[6]), left.end());
}

TEST_F(DeviceSettingsEndToEnd, ASettingsStoreThatDoesNotAnswerStopsTheUploadWithTheHint) {
  // Command 5 requests go unanswered, so the safety copy fails before any page is written.
  StartOwnDevice({"--fault", "silent:cmd=5"});
  ChildResult r = Cli({"--device", link_, "--json", "upload", "fw.rom"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find(std::string(texts::kSafetyCopyFailed) + texts::kNoLink + "\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("add --no-safety-copy"), std::string::npos) << r.err;
  EXPECT_TRUE(RequestsFor(10).empty()) << "nothing written to the device";
  EXPECT_TRUE(FilesIn(SafetyCopies()).empty());

  ChildResult without = Cli({"--device", link_, "upload", "fw.rom", "--no-safety-copy"});
  // The closing read also uses command 5, so the upload fails at its end even without a safety
  // copy.
  EXPECT_EQ(without.exit_code, 1) << "the closing sequence reads block 0 too: " << without.err;
  EXPECT_EQ(RequestsFor(20).size(), 3u) << "but every page went in";
}

TEST_F(DeviceSettingsEndToEnd, TwoBackupsInOneMinuteGiveTwoFiles) {
  StartOwnDevice();
  std::vector<std::string> names;
  for (int i = 0; i < 2; ++i) {
    ChildResult r = Cli({"--device", link_, "--json", "backup"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    names.push_back(JsonOf(r)["file"]);
    EXPECT_EQ(JsonOf(r)["message"], texts::kSavedToFile + names.back());
  }
  EXPECT_NE(names[0], names[1]);
  // The first 16 characters are the name down to the minute; two runs that cross a minute boundary
  // skip the suffix check.
  if (names[0].substr(0, 16) == names[1].substr(0, 16)) {
    EXPECT_EQ(names[1], names[0].substr(0, 16) + "_2.prmz") << "the same minute";
  }
  // Both files hold the same settings, read from one unchanged device.
  EXPECT_EQ(ReadFile(dir_ / names[0]), ReadFile(dir_ / names[1]));
}

TEST_F(DeviceSettingsEndToEnd, RestoreVerifyFindsAByteStoredWrong) {
  StartOwnDevice();
  ASSERT_EQ(Cli({"--device", link_, "backup", "--output", "saved.prmz"}).exit_code, 0);
  // The backup came from a device without faults; the restart adds a fault that stores byte 5
  // wrong on the restore's writes.
  StartOwnDevice({"--fault", "miswrite:at=5"});
  ChildResult r = Cli({"--device", link_, "--json", "restore", "saved.prmz", "--yes", "--verify"});
  EXPECT_EQ(r.exit_code, 1);
  // A failed check keeps the written-settings line off stdout.
  EXPECT_EQ(r.out.find(texts::kSettingsWritten), std::string::npos);
  json result = JsonOf(r);
  EXPECT_EQ(result["verified"], false);
  std::string message = result["message"];
  EXPECT_EQ(message.rfind("Проверка не пройдена: область 1 (адрес 0x0040), байт 5: записано 0x", 0),
            0u)
      << message;

  ChildResult plain = Cli({"--device", link_, "--json", "restore", "saved.prmz", "--yes"});
  // The same faulty device passes without --verify, because nothing is read back.
  EXPECT_EQ(plain.exit_code, 0) << "without --verify the restore believes the exchanges";
  EXPECT_FALSE(JsonOf(plain).contains("verified"));
}

TEST_F(DeviceSettingsEndToEnd, UsageErrorsAnswerAsJsonWhereverJsonStands) {
  // Each line misuses an option, with --json at its end, in the middle or at the start.
  for (const std::vector<std::string>& line :
       {std::vector<std::string>{"--port", "100", "identify", "--json"},
        std::vector<std::string>{"upload", "fw.rom", "--verify", "--json"},
        std::vector<std::string>{"--json", "service"}}) {
    SCOPED_TRACE(testing::PrintToString(line));
    ChildResult r = Cli(line);
    EXPECT_EQ(r.exit_code, 2);
    json result = JsonOf(r);
    // The command stays null, as no command was ever accepted; exit 2 marks a usage error.
    EXPECT_TRUE(result["command"].is_null());
    EXPECT_EQ(result["exit"], 2);
    EXPECT_TRUE(result["problem"].is_string());
  }
}

}  // namespace
}  // namespace qv::cli
