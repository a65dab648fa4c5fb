// The CLI's additions for the field and for scripts, run as a child process against the
// simulated device: the wire trace and its replay in the simulator, the JSON results, and the
// re-plug wait of the restore.

#include <gtest/gtest.h>

#include <csignal>
#include <nlohmann/json.hpp>
#include <thread>

#include "cli_fixture.h"
#include "jobs/device_waits.h"
#include "jobs/job_texts.h"
#include "link/link_texts.h"
#include "link/trace_format.h"
#include "sim/device_model.h"

namespace qv::cli {
namespace {

using nlohmann::json;

std::string ReadText(const fs::path& path) {
  std::vector<uint8_t> bytes = ReadFile(path);
  return {bytes.begin(), bytes.end()};
}

// The wire events of a trace without their times: what the tool sent, what it received and how
// each attempt ended.
std::vector<std::string> WireOf(const fs::path& path) {
  std::vector<std::string> wire;
  std::istringstream lines(ReadText(path));
  for (std::string line; std::getline(lines, line);) {
    std::string event = line.substr(line.find(' ') + 1);
    for (const char* kind : {"tx ", "rx ", "timeout ", "fail ", "retry ", "error ", "info "}) {
      if (event.starts_with(kind)) wire.push_back(event);
    }
  }
  return wire;
}

// The CLI's line that names an upload's safety copy: its name holds the second it was made, so
// two runs name different files.
std::string WithoutSafetyCopyLine(const std::string& err) {
  const std::string head = "quorvane-cli: the device's settings before the upload are saved in ";
  size_t at = err.find(head);
  if (at == std::string::npos) return err;
  return err.substr(0, at) + err.substr(err.find('\n', at) + 1);
}

struct TracedJob {
  std::string name;
  std::vector<std::string> faults;  // for quorvane-devsim
  std::vector<std::string> args;    // for quorvane-cli
  std::string output;               // a file the job writes, or empty
  int exit_code;
  std::string message;  // a text the job shows
};

TEST_F(CliEndToEnd, TracedJobsReplayToTheSameOutcomeMessagesAndFile) {
  WriteFile(dir_ / "fw.rom", MakeRom(2, 0x21, 0x0405, 0x8000));
  const std::vector<TracedJob> jobs = {
      {"backup through silences, a corrupt, a truncated and a busy reply",
       {"--fault", "silent:from=1,count=2", "--fault", "checksum:from=10,count=1", "--fault",
        "truncate:from=20,count=1,keep=9", "--fault", "busy:from=30,count=1", "--fault",
        "short:from=40,count=1"},
       {"backup", "--output", "b.prmz"},
       "b.prmz",
       0,
       texts::kSavedToFile},
      {"backup that loses the device halfway",
       {"--fault", "silent:from=60"},
       {"backup", "--output", "b.prmz"},
       "",
       1,
       texts::kNoLink},
      {"upload through a corrupt chunk reply and a failed write",
       {"--fault", "checksum:from=5,count=1", "--fault", "status:flags=0,code=3,times=1"},
       {"upload", "fw.rom"},
       "",
       0,
       texts::kUploadDone},
      {"upload on a low supply",
       {"--fault", "status:flags=1,code=0,times=3"},
       {"upload", "fw.rom"},
       "",
       1,
       texts::kLowSupply},
  };
  for (const TracedJob& job : jobs) {
    SCOPED_TRACE(job.name);
    StartDevice(job.faults);
    std::vector<std::string> args = {"--trace", "field.trace"};
    args.insert(args.end(), job.args.begin(), job.args.end());
    ChildResult field = OnDevice(args);
    EXPECT_EQ(field.exit_code, job.exit_code) << field.err;
    EXPECT_NE((field.out + field.err).find(job.message), std::string::npos) << field.err;
    std::vector<uint8_t> written;
    if (!job.output.empty()) {
      written = ReadFile(dir_ / job.output);
      ASSERT_FALSE(written.empty());
      fs::remove(dir_ / job.output);
    }

    // The bench: the simulator answers from the trace alone.
    StartDevice({"--replay", (dir_ / "field.trace").string()});
    args[1] = "bench.trace";
    ChildResult bench = OnDevice(args);
    EXPECT_EQ(bench.exit_code, field.exit_code);
    EXPECT_EQ(bench.out, field.out);
    EXPECT_EQ(WithoutSafetyCopyLine(bench.err), WithoutSafetyCopyLine(field.err));
    if (!job.output.empty()) {
      EXPECT_EQ(ReadFile(dir_ / job.output), written);
    }
    EXPECT_EQ(WireOf(dir_ / "bench.trace"), WireOf(dir_ / "field.trace"));
    EXPECT_EQ(ReadText(dir_ / "devsim.log").find("not in the trace"), std::string::npos);
  }
}

TEST_F(CliEndToEnd, ReplayAnswersNothingTheTraceDoesNotHoldAndSaysSo) {
  StartDevice();
  ASSERT_EQ(OnDevice({"--trace", "id.trace", "identify"}).exit_code, 0);
  StartDevice({"--replay", (dir_ / "id.trace").string(), "--replay-timing"});
  // The identify is in the trace; the backup's first block is not.
  ChildResult r = Cli({"--device", Pty(), "--connect-timeout", "0.2", "backup"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find(texts::kNoLink), std::string::npos) << r.err;
  EXPECT_NE(ReadText(dir_ / "devsim.log").find("not in the trace"), std::string::npos);
}

// The attempts of a trace: each request's tx line and the rx line that answered it, empty when
// none came.
std::vector<std::pair<std::string, std::string>> AttemptsOf(const fs::path& path) {
  std::vector<std::pair<std::string, std::string>> attempts;
  for (const std::string& event : WireOf(path)) {
    if (event.starts_with("tx ")) attempts.push_back({event, ""});
    if (event.starts_with("rx ") && !attempts.empty()) attempts.back().second = event;
  }
  return attempts;
}

// A traced backup killed part-way (SIGKILL, as a crash ends it) leaves a trace without its end
// line. Replayed, it answers up to where it stops, and the replayed backup stops at the request
// that the killed one was waiting on.
TEST_F(CliEndToEnd, ATraceCutOffByAKillReplaysUpToWhereItStops) {
  StartDevice({"--fault", "delay:ms=15"});
  ChildOptions kill;
  kill.interrupt_after_ms = 1200;
  kill.interrupt_signal = SIGKILL;
  ChildResult field = OnDevice({"--trace", "field.trace", "backup", "--output", "b.prmz"}, kill);
  ASSERT_EQ(field.exit_code, 128 + SIGKILL) << field.err;
  std::string text = ReadText(dir_ / "field.trace");
  ASSERT_EQ(text.find(" end "), std::string::npos) << text;
  auto field_attempts = AttemptsOf(dir_ / "field.trace");
  ASSERT_GE(field_attempts.size(), 3u) << "the backup was killed part-way, not before it began";
  // The request the backup waited on when it was killed, if it was waiting.
  std::string waited_on;
  if (field_attempts.back().second.empty()) {
    waited_on = field_attempts.back().first;
    field_attempts.pop_back();
  }

  StartDevice({"--replay", (dir_ / "field.trace").string()});
  ChildResult bench = OnDevice({"--trace", "bench.trace", "backup", "--output", "b.prmz"});
  EXPECT_EQ(bench.exit_code, 1) << bench.err;
  EXPECT_NE(bench.err.find(texts::kNoLink), std::string::npos) << bench.err;
  EXPECT_NE(ReadText(dir_ / "devsim.log").find("field.trace is cut off"), std::string::npos);
  auto bench_attempts = AttemptsOf(dir_ / "bench.trace");
  ASSERT_GT(bench_attempts.size(), field_attempts.size());
  std::vector<std::pair<std::string, std::string>> answered(
      bench_attempts.begin(), bench_attempts.begin() + static_cast<long>(field_attempts.size()));
  EXPECT_EQ(answered, field_attempts) << "every recorded reply, in order";
  const auto& first_unanswered = bench_attempts[field_attempts.size()];
  EXPECT_EQ(first_unanswered.second, "");
  if (!waited_on.empty()) {
    EXPECT_EQ(first_unanswered.first, waited_on);
  }
}

TEST_F(CliEndToEnd, ATraceThatCannotBeWrittenEndsTheCommandBeforeAnythingIsSent) {
  StartDevice();
  ChildResult r = OnDevice({"--trace", "no-folder/t.trace", "identify"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("cannot write the trace file no-folder/t.trace"), std::string::npos)
      << r.err;
  EXPECT_TRUE(Requests().empty());
}

TEST_F(CliEndToEnd, TraceEndsWithTheStatusOfACtrlC) {
  StartDevice({"--fault", "silent"});
  ChildOptions options;
  options.interrupt_after_ms = 800;
  ChildResult r =
      Cli({"--device", Pty(), "--connect-timeout", "0", "--trace", "t.trace", "identify"}, options);
  EXPECT_EQ(r.exit_code, 130);
  std::string text = ReadText(dir_ / "t.trace");
  EXPECT_TRUE(text.starts_with(std::string(trace::kVersionLine) + "\n")) << text;
  EXPECT_NE(text.find(" tx 01 6 06 F4 01 00 01 04\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" stage " + std::string(texts::kConnecting) + "\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with(" end 130\n")) << text;
}

// Runs the CLI with --json and parses its stdout, which must be one JSON object on one line.
json JsonOf(const ChildResult& r) {
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  json object = json::parse(r.out, nullptr, false);
  EXPECT_TRUE(object.is_object()) << r.out;
  if (!object.is_object()) return json::object();
  EXPECT_EQ(object["exit"], r.exit_code);
  EXPECT_EQ(object["ok"], r.exit_code == 0);
  EXPECT_TRUE(object["elapsed_ms"].is_number_integer());
  return object;
}

TEST_F(CliEndToEnd, JsonResultOfEveryCommand) {
  StartDevice({"--type", "0x21", "--version", "0x0405"});
  WriteFile(dir_ / "fw.rom", MakeRom(2, 0x21, 0x0405, 0x8000));

  json id = JsonOf(OnDevice({"--json", "identify"}));
  EXPECT_EQ(id["command"], "identify");
  EXPECT_EQ(id["type"], 0x21);
  EXPECT_EQ(id["version"], 0x0405);
  EXPECT_TRUE(id["message"].is_null());

  ChildResult backup_run = OnDevice({"backup", "--json"});
  json backup = JsonOf(backup_run);
  EXPECT_EQ(backup["command"], "backup");
  EXPECT_EQ(backup["version"], 0x0405);
  ASSERT_TRUE(backup["file"].is_string());
  std::string name = backup["file"];
  EXPECT_TRUE(fs::exists(dir_ / name)) << name;
  EXPECT_EQ(backup["message"], texts::kSavedToFile + name);
  // The success message still reaches a person, on stderr.
  EXPECT_NE(backup_run.err.find(texts::kSavedToFile + name), std::string::npos);

  json upload = JsonOf(OnDevice({"--json", "upload", "fw.rom"}));
  EXPECT_EQ(upload["file"], "fw.rom");
  EXPECT_EQ(upload["pages"], 2);
  EXPECT_EQ(upload["type"], 0x21);
  EXPECT_EQ(upload["message"], texts::kUploadDone);

  json restore = JsonOf(OnDevice({"--json", "restore", name, "--yes"}));
  EXPECT_EQ(restore["message"], texts::kSettingsWritten);
  ASSERT_EQ(restore["areas"].size(), sim::DeviceModel::DefaultAreas().size());
  EXPECT_EQ(restore["areas"][0]["start"], sim::DeviceModel::DefaultAreas()[0].start);
  EXPECT_EQ(restore["areas"][0]["length"], sim::DeviceModel::DefaultAreas()[0].length);

  json rom = JsonOf(Cli({"--json", "info", "fw.rom"}));
  EXPECT_EQ(rom["load_address"], 0x8000);
  EXPECT_EQ(rom["pages"], 2);
  EXPECT_EQ(rom["size"], 2 * 1024 + 7);
  json prmz = JsonOf(Cli({"info", name, "--json"}));
  EXPECT_EQ(prmz["version"], 0x0405);
  EXPECT_EQ(prmz["count"], sim::DeviceModel::DefaultAreas().size());

  json ports = JsonOf(Cli({"--json", "ports"}));
  EXPECT_TRUE(ports["ports"].is_array());
  EXPECT_TRUE(ports["auto"].is_object());
}

TEST_F(CliEndToEnd, JsonResultOfFailuresKeepsTheExitStatus) {
  StartDevice({"--fault", "busy"});
  json busy = JsonOf(Cli({"--device", Pty(), "--connect-timeout", "0.2", "--json", "identify"}));
  EXPECT_EQ(busy["exit"], 1);
  EXPECT_EQ(busy["message"], texts::kBusy);
  EXPECT_FALSE(busy.contains("type"));

  WriteFile(dir_ / "short.rom", {1, 2, 3});
  json refused = JsonOf(OnDevice({"--json", "upload", "short.rom"}));
  EXPECT_EQ(refused["exit"], 2);
  EXPECT_EQ(refused["message"], texts::kFirmwareFileDamaged);

  json usage = JsonOf(Cli({"--json", "flash"}));
  EXPECT_TRUE(usage["command"].is_null());
  EXPECT_EQ(usage["problem"], "unknown command 'flash'");
}

// A restore that waits for the device to be re-plugged, with the simulator's cable pulled and
// put back by signals while the CLI waits.
class ReplugEndToEnd : public CliEndToEnd {
 protected:
  void SetUp() override {
    CliEndToEnd::SetUp();
    StartDevice();
    ASSERT_EQ(OnDevice({"backup", "--output", "saved.prmz"}).exit_code, 0);
    link_ = (dir_ / "device").string();
    StartDevice({"--link", link_});
  }
  size_t Writes() const {
    return RequestsFor(12).size() + RequestsFor(4).size() + RequestsFor(7).size();
  }
  std::string link_;
};

TEST_F(ReplugEndToEnd, RestoresOnceTheDeviceWasPulledAndPluggedBack) {
  // Pulled after a second, back a second and a half later, while the CLI looks every 250 ms.
  std::thread cable([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    device_.Signal(SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    device_.Signal(SIGUSR2);
  });
  ChildResult r = Cli({"--device", link_, "--connect-timeout", "15", "restore", "saved.prmz",
                       "--wait-replug", "--settle", "0"});
  cable.join();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, std::string(texts::kSettingsWritten) + "\n");
  size_t unplug = r.err.find(texts::kReplugUnplug);
  size_t gone = r.err.find(texts::kReplugGone);
  size_t back = r.err.find(SettleStageText(0));
  ASSERT_NE(back, std::string::npos) << r.err;
  EXPECT_LT(unplug, gone);
  EXPECT_LT(gone, back);
  EXPECT_EQ(r.err.find(texts::kReplugPrompt), std::string::npos) << "no question is asked";
  EXPECT_EQ(RequestsFor(7).size(), sim::DeviceModel::DefaultAreas().size());
}

TEST_F(ReplugEndToEnd, TimeLimitOrCtrlCEndTheWaitAndNothingIsWritten) {
  struct Row {
    std::string name;
    int64_t interrupt_after_ms;
    int exit_code;
  };
  for (const Row& row : std::vector<Row>{{"time limit", -1, 1}, {"Ctrl-C", 700, 130}}) {
    SCOPED_TRACE(row.name);
    ChildOptions options;
    options.interrupt_after_ms = row.interrupt_after_ms;
    ChildResult r = Cli({"--device", link_, "--connect-timeout", "1.5", "restore", "saved.prmz",
                         "--wait-replug", "--settle", "0"},
                        options);
    EXPECT_EQ(r.exit_code, row.exit_code) << r.err;
    EXPECT_EQ(r.out, "");
    bool timed_out = r.err.find(texts::kReplugTimedOut) != std::string::npos;
    EXPECT_EQ(timed_out, row.exit_code == 1) << r.err;
    EXPECT_FALSE(RequestsFor(1).empty()) << "the wait asks the device who it is";
    EXPECT_EQ(Writes(), 0u);
  }
}

// The service with a firmware for another device type: its message and nothing read from the
// device or written to it, no backup file, nothing to finish.
TEST_F(CliEndToEnd, AServiceWithAFirmwareForAnotherDeviceLeavesItUntouched) {
  StartDevice();
  WriteFile(dir_ / "other.rom", MakeRom(3, 0x22, 0x0405, 0x8000));
  ChildResult r = Cli({"--device", Pty(), "--json", "service", "other.rom", "--output", "x.prmz"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  json result = JsonOf(r);
  EXPECT_EQ(result["message"], texts::kTypeMismatch);
  EXPECT_EQ(result["stopped_at"], "upload");
  EXPECT_FALSE(result.contains("finish"));
  EXPECT_FALSE(fs::exists(dir_ / "x.prmz"));
  EXPECT_EQ(RequestsFor(1).size(), Requests().size()) << "nothing but Identify";
  EXPECT_NE(r.err.find("nothing was read from it or written to it"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace qv::cli
