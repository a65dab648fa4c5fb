// What a shift's journal says of what went into each device, read back the way docs/json.md's jq
// lines read it: which devices got which firmware, and which devices' settings are the
// reference's; and a line that compares each device with a reference file.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "jobs/job_record.h"
#include "jobs/job_texts.h"
#include "jobs/settings_file.h"
#include "line_fixture.h"
#include "link/protocol.h"

namespace qv::cli {
namespace {

// The sequence numbers of the device records that pass the filter.
std::set<uint32_t> Sequences(const std::vector<json>& journal,
                             const std::function<bool(const json&)>& keep) {
  std::set<uint32_t> sequences;
  for (const json& r : Devices(journal)) {
    if (keep(r)) sequences.insert(r["sequence"].get<uint32_t>());
  }
  return sequences;
}

class RecordsEndToEnd : public LineEndToEnd {
 protected:
  // What `quorvane-cli --json info FILE` says of a file.
  json InfoOf(const std::string& file) {
    ChildResult r = Cli({"--json", "info", file});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    json info = json::parse(r.out, nullptr, false);
    EXPECT_TRUE(info.is_object()) << r.out;
    return info;
  }
  // Unit k's settings as a backup of it would be saved.
  void WriteUnitFile(const std::string& name, uint32_t unit) {
    WriteFile(dir_ / name,
              EncodeSettingsFile(0x0405, UnitBlocks(sim::DeviceModel::DefaultSettings(), unit)));
  }
};

// jq -c 'select(.record == "device" and .ok) | [.sequence, .firmware_sha256, .firmware_size]'
TEST_F(RecordsEndToEnd, AnUploadLinesJournalSaysWhichDevicesGotWhichFirmware) {
  WriteFile(dir_ / "fw.rom", MakeRom(3, 0x21, 0x0405, 0x8000));
  const json rom = InfoOf("fw.rom");
  ASSERT_EQ(rom["firmware_sha256"].get<std::string>().size(), 64u);
  StartBatch(device_, 2, 3, {"--unit-fault", "2:status:code=1,times=3"});
  StartLine(
      "line", 2,
      {"line", "upload", "fw.rom", "--count", "3", "--no-safety-copy", "--journal", "j.jsonl"});
  Operate("line", device_, 3);
  EXPECT_EQ(EndOf("line"), 1) << Err("line");

  const std::vector<json> journal = JournalOf(dir_ / "j.jsonl");
  ASSERT_EQ(Devices(journal).size(), 3u);
  for (const json& r : Devices(journal)) {
    SCOPED_TRACE(r.dump());
    EXPECT_EQ(r["firmware_sha256"], rom["firmware_sha256"]) << "the file each device was given";
    EXPECT_EQ(r["firmware_size"], rom["size"]);
  }
  EXPECT_EQ(Sequences(journal,
                      [&](const json& r) {
                        return r["ok"] == true && r["firmware_sha256"] == rom["firmware_sha256"];
                      }),
            (std::set<uint32_t>{1, 3}))
      << "unit 2's upload failed";
}

// REF=$(quorvane-cli --json info ref.prmz | jq -c .areas_sha256)
// jq -c --argjson ref "$REF" 'select(.record == "device" and .areas_sha256 == $ref) | .sequence'
TEST_F(RecordsEndToEnd, ABackupLinesJournalSaysWhichDevicesSettingsAreTheReferences) {
  WriteUnitFile("ref.prmz", 2);
  const json ref = InfoOf("ref.prmz");
  ASSERT_EQ(ref["areas_sha256"].size(), 4u);
  StartBatch(device_, 2, 3);
  fs::create_directory(dir_ / "out");
  StartLine("line", 2,
            {"line", "backup", "--count", "3", "--journal", "j.jsonl", "--output-dir", "out"});
  Operate("line", device_, 3);
  ASSERT_EQ(EndOf("line"), 0) << Err("line");

  const std::vector<json> journal = JournalOf(dir_ / "j.jsonl");
  for (const json& r : Devices(journal)) {
    SCOPED_TRACE(r.dump());
    const std::vector<uint8_t> saved = ReadFile(dir_ / r["file"].get<std::string>());
    EXPECT_EQ(r["settings_sha256"], DigestOf(saved).sha256) << "the file it wrote";
    ASSERT_EQ(r["areas_sha256"].size(), 4u);
    // Area 1 lies below the bytes in which the units differ.
    EXPECT_EQ(r["areas_sha256"][0], ref["areas_sha256"][0]);
  }
  EXPECT_EQ(
      Sequences(journal, [&](const json& r) { return r["areas_sha256"] == ref["areas_sha256"]; }),
      std::set<uint32_t>{2});
  EXPECT_EQ(
      Sequences(journal,
                [&](const json& r) { return r["settings_sha256"] == ref["settings_sha256"]; }),
      std::set<uint32_t>{2});
}

// line diff: each device compared with the reference, reading only; its exit is the device's
// verdict, and a device that differs counts as failed.
TEST_F(RecordsEndToEnd, ALineOfDiffComparesEachDeviceWithTheReference) {
  WriteUnitFile("ref.prmz", 2);
  StartBatch(device_, 2, 3);
  StartLine("line", 2, {"line", "diff", "ref.prmz", "--count", "3", "--journal", "j.jsonl"});
  Operate("line", device_, 3);
  EXPECT_EQ(EndOf("line"), 1) << Err("line");

  const std::vector<json> journal = JournalOf(dir_ / "j.jsonl");
  const std::vector<json> devices = Devices(journal);
  ASSERT_EQ(devices.size(), 3u);
  for (const json& r : devices) {
    SCOPED_TRACE(r.dump());
    const bool reference = r["sequence"] == 2;
    EXPECT_EQ(r["command"], "diff");
    EXPECT_EQ(r["exit"], reference ? 0 : 1);
    EXPECT_EQ(r["diff"]["same"], reference);
    EXPECT_EQ(r["diff"]["areas"][0]["differing"], 0);
    EXPECT_EQ(r["diff"]["areas"][1]["differing"] != 0, !reference);
  }
  EXPECT_EQ(journal.back()["command"], "diff");
  EXPECT_EQ(journal.back()["done"], 1);
  EXPECT_EQ(journal.back()["failed"], 2);
  EXPECT_TRUE(RequestsFor(device::kBeginArea).empty());
  std::ifstream out(dir_ / "line.out");
  const std::string text{std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>()};
  EXPECT_EQ(CountOf(text, "version 0x0405: same\n"), 3u) << text;
  EXPECT_EQ(CountOf(text, "area 1 device_start=0x0040 file_start=0x0040 length=36: same\n"), 3u);
  const std::string err = Err("line");
  EXPECT_EQ(CountOf(err, ": DIFFERS; "), 2u) << err;
  EXPECT_EQ(CountOf(err, ": same; "), 1u) << err;
  EXPECT_EQ(CountOf(err, texts::kLineTakeOutDiffers), 2u) << "a device that differs is set aside";
}

}  // namespace
}  // namespace qv::cli
