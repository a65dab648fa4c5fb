// Settings compared as a restore meets them, run as a child process against the simulated device:
// diff of two files and of a file with the device, the restore limited to some areas and its dry
// run, and the lists of areas refused before anything is written.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "cli_fixture.h"
#include "jobs/area_list.h"
#include "jobs/job_texts.h"
#include "jobs/settings_file.h"
#include "link/link_texts.h"
#include "link/protocol.h"
#include "sim/device_model.h"

namespace qv::cli {
namespace {

using nlohmann::json;
using Settings = sim::DeviceModel::Settings;

// The simulator's default areas (start, length): 1 at 0x40 (40), 2 at 0x80 (100), 3 at 0x100
// (260), 4 at 0x300 (68). A restore writes all but their last 4 bytes.
constexpr size_t kArea1 = 0x40;
constexpr size_t kArea2 = 0x80;
constexpr size_t kArea3 = 0x100;

// A settings file holding a memory image: the version word, then blocks 1 to 127.
std::vector<uint8_t> FileOf(const Settings& memory, uint16_t version = 0x0405) {
  return EncodeSettingsFile(version, std::vector<uint8_t>(memory.begin() + 32, memory.end()));
}

// The default memory with the bytes given at their addresses.
Settings With(std::initializer_list<std::pair<size_t, uint8_t>> bytes) {
  Settings s = sim::DeviceModel::DefaultSettings();
  for (auto [address, byte] : bytes)
    s[address] = byte;
  return s;
}

Settings Changed(std::initializer_list<size_t> addresses) {
  Settings s = sim::DeviceModel::DefaultSettings();
  for (size_t a : addresses)
    s[a] ^= 0xFF;
  return s;
}

// The word a request's payload starts with (a block number, an area's start), from the
// simulator's log line "#N cmd=C payload=L: lo hi ...".
unsigned FirstWord(const std::string& request) {
  size_t at = request.find(": ");
  return std::stoul(request.substr(at + 2, 2), nullptr, 16) |
         std::stoul(request.substr(at + 5, 2), nullptr, 16) << 8;
}

class DiffEndToEnd : public CliEndToEnd {
 protected:
  // The simulated device holding `memory`; what it holds after the command is in after.img.
  void StartDeviceWith(const Settings& memory) {
    WriteFile(dir_ / "device.img", std::vector<uint8_t>(memory.begin(), memory.end()));
    StartDevice({"--settings", (dir_ / "device.img").string(), "--settings-out",
                 (dir_ / "after.img").string()});
  }
  std::vector<unsigned> WordsOf(int command) const {
    std::vector<unsigned> words;
    for (const std::string& request : RequestsFor(command))
      words.push_back(FirstWord(request));
    return words;
  }
  // Every request that writes settings: BeginArea, WriteChunk, StoreArea.
  size_t Writes() const {
    return RequestsFor(device::kBeginArea).size() + RequestsFor(device::kWriteChunk).size() +
           RequestsFor(device::kStoreArea).size();
  }
  Settings After() const {
    std::vector<uint8_t> bytes = ReadFile(dir_ / "after.img");
    Settings s{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), s.size()), s.begin());
    return s;
  }
};

TEST_F(DiffEndToEnd, TwoFilesAnswerAsDiffDoesWithoutAPort) {
  const Settings base = With({{kArea3 + 5, 0x05}, {kArea3 + 6, 0x06}, {kArea3 + 9, 0x09}});
  WriteFile(dir_ / "a.prmz", FileOf(base));
  WriteFile(dir_ / "b.prmz",
            FileOf(With({{kArea3 + 5, 0xfa}, {kArea3 + 6, 0xf9}, {kArea3 + 9, 0xf6}})));
  WriteFile(dir_ / "newer.prmz", FileOf(base, 0x0406));
  WriteFile(dir_ / "short.prmz", std::vector<uint8_t>(61, 0));
  Settings outside = base;
  outside[32 + 4 * 4] = 0xF0;  // area 4 at 0x0FF0: its 68 bytes run past the file's end
  outside[32 + 4 * 4 + 1] = 0x0F;
  WriteFile(dir_ / "outside.prmz", FileOf(outside));
  struct Case {
    std::vector<std::string> files;
    int exit_code;
    std::string out_part;  // on stdout; empty: stdout is empty
    std::string err_part = {};
  };
  const std::vector<Case> cases = {
      {{"a.prmz", "a.prmz"}, 0, "area 3 device_start=0x0100 file_start=0x0100 length=256: same\n"},
      // A old, B new: the bytes A holds, then those B would write.
      {{"a.prmz", "b.prmz"},
       1,
       "length=256: 3 bytes differ\narea 3 offset 5: 05 06 -> fa f9\narea 3 offset 9: 09 -> f6\n"},
      {{"b.prmz", "a.prmz"}, 1, "area 3 offset 5: fa f9 -> 05 06\n"},
      {{"a.prmz", "newer.prmz"},
       1,
       std::string("version 0x0405 -> 0x0406: ") + texts::kDeviceVersionMismatch},
      {{"a.prmz", "short.prmz"}, 2, "", texts::kSettingsFileDamaged},
      {{"a.prmz", "outside.prmz"}, 2, "", std::string(texts::kAreaOutsideFile) + "4"},
      {{"a.prmz", "missing.prmz"}, 2, "", std::string(texts::kCannotReadFile) + "missing.prmz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.files));
    std::vector<std::string> args = {"--device", "/dev/null/none", "diff"};
    args.insert(args.end(), c.files.begin(), c.files.end());
    ChildResult r = Cli(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    if (c.out_part.empty()) {
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_NE(r.out.find(c.out_part), std::string::npos) << r.out;
    }
    EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
  }

  ChildResult r = Cli({"--json", "diff", "a.prmz", "b.prmz"});
  EXPECT_EQ(r.exit_code, 1);
  json result = json::parse(r.out, nullptr, false);
  ASSERT_TRUE(result.is_object()) << r.out;
  EXPECT_EQ(result["exit"], 1);
  EXPECT_EQ(result["file"], "a.prmz");
  EXPECT_EQ(result["second_file"], "b.prmz");
  const json& diff = result["diff"];
  EXPECT_EQ(diff["same"], false);
  EXPECT_EQ(diff["differing"], 3);
  EXPECT_EQ(diff["device_version"], 0x0405);
  EXPECT_EQ(diff["file_firmware"], 5);
  ASSERT_EQ(diff["areas"].size(), 4u);
  EXPECT_EQ(diff["areas"][2], json::parse(R"({"area":3,"only_in":null,"file_start":256,
      "device_start":256,"length":256,"differing":3,"runs":[{"offset":5,"old":"0506","new":"faf9"},
      {"offset":9,"old":"09","new":"f6"}]})"));
  EXPECT_NE(r.err.find("area 3 offset 9: 09 -> f6\n"), std::string::npos) << "the text on stderr";
}

// Against the device: Identify, its FAT and the blocks of its areas are read, nothing else, and
// nothing is written. The device is old, the file new.
TEST_F(DiffEndToEnd, FileAgainstTheDeviceReadsItsAreasOnly) {
  WriteFile(dir_ / "saved.prmz", FileOf(sim::DeviceModel::DefaultSettings()));
  StartDeviceWith(sim::DeviceModel::DefaultSettings());
  ChildResult same = OnDevice({"--trace", "t.trace", "diff", "saved.prmz"});
  EXPECT_EQ(same.exit_code, 0) << same.err;
  EXPECT_NE(same.out.find("area 4 device_start=0x0300 file_start=0x0300 length=64: same\n"),
            std::string::npos)
      << same.out;
  // Blocks 1 to 3 (the FAT), then those that hold the bytes a restore writes: area 1 lies in
  // blocks 2 and 3, area 2 in 4 to 6, area 3 in 8 to 15, area 4 in 24 and 25.
  EXPECT_EQ(WordsOf(device::kReadBlock),
            (std::vector<unsigned>{1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 24, 25}));
  EXPECT_EQ(RequestsFor(device::kIdentify).size(), 1u);
  EXPECT_EQ(Requests().size(), 17u) << "nothing but Identify and the blocks";
  EXPECT_NE(ReadFile(dir_ / "t.trace").size(), 0u);

  StartDeviceWith(Changed({kArea2 + 10}));
  ChildResult differs = OnDevice({"--json", "diff", "saved.prmz"});
  EXPECT_EQ(differs.exit_code, 1) << differs.err;
  EXPECT_EQ(Writes(), 0u);
  json result = json::parse(differs.out, nullptr, false);
  ASSERT_TRUE(result.is_object()) << differs.out;
  EXPECT_EQ(result["type"], 0x21);
  const json& area2 = result["diff"]["areas"][1];
  EXPECT_EQ(area2["differing"], 1);
  const uint8_t held = sim::DeviceModel::DefaultSettingsByte(kArea2 + 10);
  char hex[2][3];
  std::snprintf(hex[0], sizeof hex[0], "%02x", held ^ 0xFF);
  std::snprintf(hex[1], sizeof hex[1], "%02x", held);
  EXPECT_EQ(area2["runs"], json::array({{{"offset", 10}, {"old", hex[0]}, {"new", hex[1]}}}));
  char line[64];
  std::snprintf(line, sizeof line, "area 2 offset 10: %s -> %s\n", hex[0], hex[1]);
  EXPECT_NE(differs.err.find(line), std::string::npos) << "the device old, the file new\n"
                                                       << differs.err;
}

// Anything that is no verdict ends with 2, not with the 1 of a difference.
TEST_F(DiffEndToEnd, NoDeviceIsTroubleNotADifference) {
  WriteFile(dir_ / "saved.prmz", FileOf(sim::DeviceModel::DefaultSettings()));
  StartDevice({"--fault", "silent"});
  ChildResult silent = Cli({"--device", Pty(), "--connect-timeout", "0.3", "diff", "saved.prmz"});
  EXPECT_EQ(silent.exit_code, 2) << silent.err;
  EXPECT_NE(silent.err.find(texts::kNoLink), std::string::npos) << silent.err;
  EXPECT_EQ(silent.out, "");
  ChildResult absent = Cli({"--device", (dir_ / "none").string(), "diff", "saved.prmz"});
  EXPECT_EQ(absent.exit_code, 2) << absent.err;
  // Ctrl-C is no verdict either: it stays 130.
  ChildOptions interrupt;
  interrupt.interrupt_after_ms = 800;
  ChildResult stopped =
      Cli({"--device", Pty(), "--connect-timeout", "0", "diff", "saved.prmz"}, interrupt);
  EXPECT_EQ(stopped.exit_code, 130) << stopped.err;
  // A block that the device fails to give halfway.
  StartDevice({"--fault", "silent:from=5"});
  ChildResult lost = OnDevice({"--connect-timeout", "1", "diff", "saved.prmz"});
  EXPECT_EQ(lost.exit_code, 2) << lost.err;
}

// --areas: the areas not named get no request at all, and --verify reads back the named ones.
TEST_F(DiffEndToEnd, RestoreOfNamedAreasWritesAndReadsBackOnlyThose) {
  WriteFile(dir_ / "saved.prmz", FileOf(sim::DeviceModel::DefaultSettings()));
  StartDeviceWith(Changed({kArea1 + 1, kArea2 + 2}));
  ChildResult r =
      OnDevice({"--json", "restore", "saved.prmz", "--yes", "--areas", "2", "--verify"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(WordsOf(device::kBeginArea), std::vector<unsigned>{kArea2});
  EXPECT_EQ(WordsOf(device::kStoreArea), std::vector<unsigned>{kArea2});
  // The read-back after the last StoreArea: area 2's written bytes lie in blocks 4 to 6.
  std::vector<std::string> requests = Requests();
  std::vector<unsigned> read_back;
  bool stored = false;
  for (const std::string& request : requests) {
    if (request.find(" cmd=7 ") != std::string::npos) stored = true;
    if (stored && request.find(" cmd=5 ") != std::string::npos) {
      read_back.push_back(FirstWord(request));
    }
  }
  EXPECT_EQ(read_back, (std::vector<unsigned>{4, 5, 6}));
  device_.Stop();
  Settings after = After();
  EXPECT_EQ(after[kArea2 + 2], sim::DeviceModel::DefaultSettingsByte(kArea2 + 2));
  EXPECT_NE(after[kArea1 + 1], sim::DeviceModel::DefaultSettingsByte(kArea1 + 1))
      << "area 1 is left alone";
  json result = json::parse(r.out, nullptr, false);
  EXPECT_EQ(result["only_areas"], json::array({2}));
  EXPECT_EQ(result["verified"], true);
}

// --dry-run reads and compares, asks nothing (no terminal needed) and writes nothing.
TEST_F(DiffEndToEnd, DryRunSendsNoWriteAndSaysWhetherSomethingWouldChange) {
  WriteFile(dir_ / "saved.prmz", FileOf(sim::DeviceModel::DefaultSettings()));
  struct Case {
    const char* name;
    Settings device;
    std::vector<std::string> more;
    int exit_code;
    std::string out_part;
  };
  const std::vector<Case> cases = {
      {"same", sim::DeviceModel::DefaultSettings(), {}, 0, "area 2 device_start"},
      {"area 2 differs", Changed({kArea2 + 3}), {}, 1, "area 2 offset 3: "},
      {"area 2 differs, area 1 asked", Changed({kArea2 + 3}), {"--areas", "1"}, 0, "area 1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartDeviceWith(c.device);
    std::vector<std::string> args = {"restore", "saved.prmz", "--dry-run"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    ChildResult r = OnDevice(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.out.find(c.out_part), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find(texts::kReplugPrompt), std::string::npos) << "asks nothing";
    EXPECT_EQ(r.out.find(texts::kSettingsWritten), std::string::npos);
    EXPECT_FALSE(RequestsFor(device::kReadBlock).empty());
    EXPECT_EQ(Writes(), 0u);
  }
  ChildResult r = OnDevice({"--json", "restore", "saved.prmz", "--dry-run"});
  json result = json::parse(r.out, nullptr, false);
  ASSERT_TRUE(result.is_object()) << r.out;
  EXPECT_EQ(result["exit"], 1);
  EXPECT_EQ(result["diff"]["differing"], 1);
  EXPECT_NE(r.err.find("area 2 offset 3: "), std::string::npos) << "the text on stderr";
}

// A list that names no area the restore would write is refused with exit status 2 and nothing
// written: as the command line is read, against the file's FAT before the port is opened, and
// against the device's once it has been read.
TEST_F(DiffEndToEnd, BadListsOfAreasAreRefusedWithNothingWritten) {
  WriteFile(dir_ / "saved.prmz", FileOf(sim::DeviceModel::DefaultSettings()));
  Settings five = sim::DeviceModel::DefaultSettings();
  five[32] = 5;  // a fifth area at 0x0400, 40 bytes, which the device's FAT does not have
  five[32 + 20] = 0x00;
  five[32 + 21] = 0x04;
  five[32 + 22] = 40;
  five[32 + 23] = 0;
  WriteFile(dir_ / "five.prmz", FileOf(five));
  StartDevice();
  struct Case {
    std::string file;
    std::string list;
    std::string text;
    bool device_read;  // the device's FAT was read before the refusal
  };
  const std::vector<Case> cases = {
      {"saved.prmz", "0", "Неверный список областей \"0\"", false},
      {"saved.prmz", "2,x", texts::kAreaListNotNumbers, false},
      {"saved.prmz", "2,2", texts::kAreaListTwice, false},
      {"saved.prmz", "5", AreaNotInFileText(5, 4), false},
      {"five.prmz", "1,5", AreaNotPairedText(5, 4), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    size_t before = Requests().size();
    ChildResult r = OnDevice({"restore", c.file, "--yes", "--areas", c.list});
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
    EXPECT_EQ(Requests().size() > before, c.device_read);
    EXPECT_EQ(Writes(), 0u);
  }
}

}  // namespace
}  // namespace qv::cli
