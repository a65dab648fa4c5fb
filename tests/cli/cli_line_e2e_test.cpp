// The production line run as an operator runs it (line_fixture.h): its devices, records, journal,
// Ctrl-C and the commands it runs.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "jobs/device_waits.h"
#include "jobs/job_record.h"
#include "jobs/job_texts.h"
#include "jobs/settings_file.h"
#include "line_fixture.h"
#include "link/protocol.h"
#include "sim/device_model.h"
#include "sim/unit_batch.h"

namespace qv::cli {
namespace {

TEST_F(LineEndToEnd, FiveUnitsThroughBackupEachWithItsOwnFileAndRecord) {
  StartBatch(device_, 2, 5);
  fs::create_directory(dir_ / "out");
  StartLine("line", 2,
            {"line", "backup", "--count", "5", "--journal", "j.jsonl", "--output-dir", "out"});
  Operate("line", device_, 5);
  ASSERT_EQ(EndOf("line"), 0) << Err("line");

  std::vector<json> journal = JournalOf(dir_ / "j.jsonl");
  ASSERT_EQ(journal.size(), 6u);
  std::vector<json> devices = Devices(journal);
  ASSERT_EQ(devices.size(), 5u);
  std::set<std::string> files;
  for (uint32_t k = 1; k <= 5; ++k) {
    const json& r = devices[k - 1];
    SCOPED_TRACE(r.dump());
    EXPECT_EQ(r["sequence"], k);
    EXPECT_EQ(r["command"], "backup");
    EXPECT_EQ(r["ok"], true);
    EXPECT_EQ(r["socket"], Socket(2));
    ASSERT_EQ(r["files"].size(), 1u);
    EXPECT_EQ(r["files"][0]["kind"], "backup");
    const std::string file = r["files"][0]["path"];
    EXPECT_EQ(fs::path(file).parent_path(), "out");
    files.insert(file);
    SettingsFile saved = DecodeSettingsFile(ReadFile(dir_ / file));
    EXPECT_EQ(saved.image, UnitBlocks(sim::DeviceModel::DefaultSettings(), k))
        << "unit " << k << "'s own settings";
  }
  EXPECT_EQ(files.size(), 5u) << "no backup replaced another";
  const json& summary = journal.back();
  EXPECT_EQ(summary["record"], "summary");
  EXPECT_EQ(summary["command"], "backup");
  EXPECT_EQ(summary["devices"], 5);
  EXPECT_EQ(summary["done"], 5);
  EXPECT_EQ(summary["failed"], 0);
  EXPECT_EQ(summary["interrupted"], false);

  std::string err = Err("line");
  EXPECT_EQ(CountOf(err, kStatus), 5u);
  EXPECT_NE(err.find("type=0x21 version=0x0405"), std::string::npos) << err;
  EXPECT_NE(err.find("5 done, 0 failed\n" + std::string(texts::kLineTakeOut) +
                     "\nquorvane-cli: line ended: 5 devices, 5 done, 0 failed"),
            std::string::npos)
      << "the line ends once the last device has been taken out\n"
      << err;
}

// The third unit answers a page with a failure status: counted and shown, and the line goes on
// unless it is to stop at the first failure.
TEST_F(LineEndToEnd, AFailedUnitIsCountedAndTheLineGoesOnUnlessToldToStop) {
  WriteFile(dir_ / "fw.rom", MakeRom(3, 0x21, 0x0405, 0x8000));
  struct Case {
    bool stop_on_failure;
    size_t records;
  };
  for (const Case c : {Case{false, 5}, Case{true, 3}}) {
    SCOPED_TRACE(c.stop_on_failure ? "--stop-on-failure" : "going on");
    fs::remove(dir_ / "j.jsonl");
    StartBatch(device_, 2, 5, {"--unit-fault", "3:status:code=1,times=3"});
    std::vector<std::string> args = {"line", "upload",    "fw.rom", "--count",
                                     "5",    "--journal", "j.jsonl"};
    if (c.stop_on_failure) args.push_back("--stop-on-failure");
    StartLine("line", 2, args);
    Operate("line", device_, 5);
    EXPECT_EQ(EndOf("line"), 1) << Err("line");
    device_.Stop();

    std::vector<json> journal = JournalOf(dir_ / "j.jsonl");
    std::vector<json> devices = Devices(journal);
    ASSERT_EQ(devices.size(), c.records);
    for (size_t i = 0; i < devices.size(); ++i) {
      const json& r = devices[i];
      SCOPED_TRACE(r.dump());
      const bool third = i == 2;
      EXPECT_EQ(r["ok"], !third);
      EXPECT_EQ(r["message"], third ? texts::kAddressError1 : texts::kUploadDone);
      EXPECT_EQ(r.contains("warning"), !third) << "taken out during the device's own time";
      ASSERT_EQ(r["files"].size(), 1u);
      EXPECT_EQ(r["files"][0]["kind"], "safety_copy") << "every device's copy is kept";
      EXPECT_TRUE(fs::exists(dir_ / std::string(r["files"][0]["path"])));
    }
    EXPECT_EQ(journal.back()["failed"], 1);
    EXPECT_EQ(journal.back()["done"], c.records - 1);
    std::string err = Err("line");
    EXPECT_NE(err.find("FAILED: " + std::string(texts::kAddressError1)), std::string::npos);
    EXPECT_EQ(CountOf(err, texts::kLineTakeOutFailed), 1u)
        << "the operator is told to take the failed device out, also when the line stops there";
  }
}

// One journal for two fixtures, each with its own line: every line of it whole, each device's
// record in the journal of the line bound to its socket.
TEST_F(LineEndToEnd, TwoLinesOnTwoSocketsShareOneJournal) {
  const Settings second_base = sim::UnitSettings(sim::DeviceModel::DefaultSettings(), 40);
  WriteFile(dir_ / "second.img", std::vector<uint8_t>(second_base.begin(), second_base.end()));
  StartBatch(device_, 2, 3);
  StartBatch(second_, 3, 3, {"--settings", (dir_ / "second.img").string()});
  fs::create_directory(dir_ / "out");
  const std::vector<std::string> line = {"line",      "backup",  "--count",      "3",
                                         "--journal", "j.jsonl", "--output-dir", "out"};
  StartLine("a", 2, line);
  StartLine("b", 3, line);
  std::thread b([&] { Operate("b", second_, 3); });
  Operate("a", device_, 3);
  b.join();
  EXPECT_EQ(EndOf("a"), 0) << Err("a");
  EXPECT_EQ(EndOf("b"), 0) << Err("b");

  std::vector<json> journal = JournalOf(dir_ / "j.jsonl");
  ASSERT_EQ(journal.size(), 8u);
  std::map<std::string, std::set<int64_t>> pids;  // by socket
  std::map<std::string, uint32_t> next;           // the next sequence number, by socket
  for (const json& r : Devices(journal)) {
    SCOPED_TRACE(r.dump());
    const std::string socket = r["socket"];
    ASSERT_TRUE(socket == Socket(2) || socket == Socket(3));
    pids[socket].insert(int64_t(r["pid"]));
    const uint32_t unit = ++next[socket];
    EXPECT_EQ(r["sequence"], unit);
    const Settings& base = socket == Socket(2) ? sim::DeviceModel::DefaultSettings() : second_base;
    SettingsFile saved = DecodeSettingsFile(ReadFile(dir_ / std::string(r["files"][0]["path"])));
    EXPECT_EQ(saved.image, UnitBlocks(base, unit)) << "the unit in this socket";
  }
  EXPECT_EQ(next[Socket(2)], 3u);
  EXPECT_EQ(next[Socket(3)], 3u);
  ASSERT_EQ(pids[Socket(2)].size(), 1u);
  ASSERT_EQ(pids[Socket(3)].size(), 1u);
  EXPECT_NE(*pids[Socket(2)].begin(), *pids[Socket(3)].begin()) << "one line per socket";
}

// Ctrl-C follows the CLI's promise: a job at work on the device goes to its end, a wait stops
// at once; the device served is recorded and the summary is still written.
TEST_F(LineEndToEnd, CtrlCEndsTheLineWithItsSummary) {
  WriteFile(dir_ / "fw.rom", MakeRom(3, 0x21, 0x0405, 0x8000));
  struct Case {
    const char* name;
    std::function<bool()> when;
    bool on_device;  // the press came while the job worked on the device
  };
  const Case cases[] = {
      {"while the device's upload programs its pages",
       [this] { return !RequestsFor(device::kProgramPage).empty(); }, true},
      {"while the device served waits to be taken out",
       [this] { return !ReadFile(dir_ / "j.jsonl").empty(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "j.jsonl");
    StartBatch(device_, 2, 2, {"--program-ms", "100"});
    ChildOptions options;
    options.interrupt_when = c.when;
    ChildResult r = Cli({"--device", Socket(2), "line", "upload", "fw.rom", "--journal", "j.jsonl",
                         "--no-safety-copy"},
                        options);
    EXPECT_EQ(r.exit_code, 130) << r.err;
    EXPECT_EQ(r.err.find("is not cut off halfway") != std::string::npos, c.on_device) << r.err;
    EXPECT_EQ(RequestsFor(device::kProgramPage).size(), 3u) << "the upload went to its end";
    EXPECT_EQ(RequestsFor(device::kFinishUpload).size(), 1u);
    std::vector<json> journal = JournalOf(dir_ / "j.jsonl");
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0]["ok"], true);
    EXPECT_EQ(journal[1]["record"], "summary");
    EXPECT_EQ(journal[1]["interrupted"], true);
    EXPECT_NE(r.err.find("line stopped with Ctrl-C: 1 device, 1 done, 0 failed"), std::string::npos)
        << r.err;
    device_.Stop();
    fs::remove(dir_ / "devsim.log");
  }
}
// A journal that takes no more records (a full disk) is said and counted; the line's exit status
// says that its record is missing.
TEST_F(LineEndToEnd, AJournalThatCannotBeWrittenIsSaidAndCounted) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  StartBatch(device_, 2, 1);
  StartLine("line", 2, {"line", "identify", "--count", "1", "--journal", "/dev/full"});
  Operate("line", device_, 1);
  EXPECT_EQ(EndOf("line"), 1) << Err("line");
  const std::string err = Err("line");
  EXPECT_NE(err.find("1 done, 0 failed\nquorvane-cli: cannot append device 1's record to the "
                     "journal /dev/full: "),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("; 2 records could not be written to the journal\n"), std::string::npos)
      << err;
  std::ifstream out(dir_ / "line.out");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(out), {}), "type=0x21 version=0x0405\n");
}

// A service in a line: the device's own settings come back after the upload's reset, and its
// record has every stage and the backup.
TEST_F(LineEndToEnd, ServiceInALineKeepsTheDevicesSettings) {
  const Settings own = sim::UnitSettings(sim::DeviceModel::DefaultSettings(), 7);
  WriteFile(dir_ / "own.img", std::vector<uint8_t>(own.begin(), own.end()));
  WriteFile(dir_ / "fw.rom", MakeRom(3, 0x21, 0x0405, 0x8000));
  fs::create_directories(dir_ / "by-path");
  StartDevice({"--link", Socket(2), "--settings", (dir_ / "own.img").string(), "--settings-out",
               (dir_ / "after.img").string()});
  StartLine("line", 2,
            {"line", "service", "fw.rom", "--count", "1", "--settle", "0", "--journal", "j.jsonl"});
  // The operator re-plugs the device when the service asks for it.
  ASSERT_TRUE(Eventually([&] { return !RequestsFor(device::kFinishUpload).empty(); }));
  ASSERT_TRUE(device_.Signal(SIGUSR1));
  ASSERT_TRUE(Eventually([&] { return Err("line").find(texts::kReplugGone) != std::string::npos; }))
      << Err("line");
  ASSERT_TRUE(device_.Signal(SIGUSR2));
  // And takes it out once served.
  ASSERT_TRUE(Eventually([&] { return CountOf(Err("line"), kStatus) == 1; })) << Err("line");
  ASSERT_TRUE(device_.Signal(SIGUSR1));
  ASSERT_EQ(EndOf("line"), 0) << Err("line");
  device_.Stop();
  EXPECT_EQ(ReadFile(dir_ / "after.img"), std::vector<uint8_t>(own.begin(), own.end()));

  std::vector<json> devices = Devices(JournalOf(dir_ / "j.jsonl"));
  ASSERT_EQ(devices.size(), 1u);
  const json& r = devices[0];
  EXPECT_EQ(r["command"], "service");
  EXPECT_EQ(r["verified"], true);
  ASSERT_EQ(r["stages"].size(), 5u);
  for (const json& stage : r["stages"])
    EXPECT_EQ(stage["outcome"], "done") << stage.dump();
  ASSERT_EQ(r["files"].size(), 1u);
  EXPECT_EQ(r["files"][0]["kind"], "backup");
  EXPECT_EQ(r["files"][0]["path"], r["file"]);
  // What went in and came out, by digest: the firmware file, the backup and its areas.
  EXPECT_EQ(r["firmware_sha256"], DigestOf(ReadFile(dir_ / "fw.rom")).sha256);
  EXPECT_EQ(r["settings_sha256"], DigestOf(ReadFile(dir_ / r["file"].get<std::string>())).sha256);
  std::vector<AreaDigest> areas = AreaDigests(std::vector<uint8_t>(own.begin() + 32, own.end()));
  ASSERT_EQ(r["areas_sha256"].size(), areas.size());
  for (size_t i = 0; i < areas.size(); ++i)
    EXPECT_EQ(r["areas_sha256"][i], *areas[i].sha256);
}

// A restore in a line asks nothing: each unit, just plugged in, gets the file after the settle
// time and reads it back. With --json stdout carries only the line's object at the end.
TEST_F(LineEndToEnd, RestoreInALineWritesEachUnitAfterItsSettleTime) {
  WriteFile(dir_ / "s.prmz",
            EncodeSettingsFile(0x0405, UnitBlocks(sim::DeviceModel::DefaultSettings(), 9)));
  StartBatch(device_, 2, 3);
  StartLine("line", 2,
            {"--json", "line", "restore", "s.prmz", "--verify", "--settle", "0.2", "--count", "3"});
  Operate("line", device_, 3);
  ASSERT_EQ(EndOf("line"), 0) << Err("line");

  std::ifstream out(dir_ / "line.out");
  std::string text{std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>()};
  json result = json::parse(text, nullptr, false);
  ASSERT_TRUE(result.is_object()) << text;
  EXPECT_EQ(result["command"], "line");
  EXPECT_EQ(result["exit"], 0);
  EXPECT_EQ(result["summary"]["command"], "restore");
  EXPECT_EQ(result["summary"]["done"], 3);
  ASSERT_EQ(result["records"].size(), 3u);
  for (const json& r : result["records"]) {
    EXPECT_EQ(r["verified"], true) << r.dump();
    EXPECT_EQ(r["message"], texts::kSettingsWritten);
    EXPECT_GE(r["elapsed_ms"], 200) << "the settle time is the device's";
  }
  std::string err = Err("line");
  EXPECT_EQ(CountOf(err, SettleStageText(200)), 3u) << err;
  EXPECT_EQ(CountOf(err, texts::kReplugPrompt), 0u) << "no question";
  EXPECT_EQ(CountOf(err, std::string("\n") + texts::kSettingsWritten + "\n"), 3u)
      << "the success texts go to stderr";
}

}  // namespace
}  // namespace qv::cli
