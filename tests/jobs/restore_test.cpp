/*
 * Tests the settings restore job against the simulated device. The `Restore` fixture fills `image`
 * with a pattern standing for device memory from address 32 on, so file area start s maps to image
 * offset s − 32. It writes one FAT into device memory at 32 and another at image offset 0, then
 * chooses the encoded file. Each test runs `RestoreSettings` and checks the outcome, the UI
 * events, the commands sent and the model's store log. The cases cover the smaller area count,
 * chunking, the gauge, version checks, refusals, failures thrown as exceptions and read-back
 * verification.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/exception.h"
#include "job_fixture.h"
#include "jobs/job_texts.h"
#include "jobs/restore_verify.h"
#include "jobs/settings_backup.h"
#include "jobs/settings_file.h"
#include "jobs/settings_restore.h"
#include "link/device_commands.h"
#include "link/link_texts.h"

namespace qv {
namespace {

using test::Events;

// One FAT entry, written as two little-endian words.
struct Area {
  uint16_t start;
  uint16_t length;
};

// Writes a FAT (Count, firmware version byte, two bytes, entries) at the head of a table.
void PutFat(uint8_t* table, uint8_t count, uint8_t firmware, const std::vector<Area>& areas) {
  // `count` need not match `areas.size()`: tests write fewer entries than the count (4 with one
  // entry, 24 with one) to reach the bounds checks.
  table[0] = count;
  table[1] = firmware;
  table[2] = table[3] = 0;
  for (size_t i = 0; i < areas.size(); ++i) {
    // Entry i follows the 4-byte header, so entry 0 fills bytes 4..7 and entry 14 fills bytes
    // 60..63.
    uint8_t* e = table + 4 * (i + 1);
    // Low byte first: start 1500 (0x05DC) is written as DC 05.
    e[0] = static_cast<uint8_t>(areas[i].start);
    e[1] = static_cast<uint8_t>(areas[i].start >> 8);
    e[2] = static_cast<uint8_t>(areas[i].length);
    e[3] = static_cast<uint8_t>(areas[i].length >> 8);
  }
}

class Restore : public test::JobTest {
 protected:
  Restore() {
    image.resize(kSettingsImageBytes);
    // Since 5 is odd, j*5 mod 256 runs through all 256 values, so no byte value repeats within any
    // 256 consecutive bytes and a copy from a wrong offset shows.
    for (size_t j = 0; j < image.size(); ++j)
      image[j] = static_cast<uint8_t>(0xC0 ^ (j * 5));
  }
  // The device's FAT, in its settings memory at address 32.
  void DeviceFat(uint8_t count, const std::vector<Area>& areas, uint8_t firmware = 0x05) {
    // Overwrites the model's own FAT, so the device's area table is whatever the test gives.
    PutFat(Model().settings.data() + 32, count, firmware, areas);
  }
  // The chosen file: `image` with the given FAT, under the device's version word.
  void FileFat(uint8_t count, const std::vector<Area>& areas, uint8_t firmware = 0x05) {
    PutFat(image.data(), count, firmware, areas);
    // The file is encoded at this moment, so any later change to `image` or `version` needs
    // another `FileFat` call.
    ChooseFile("saved.prmz", EncodeSettingsFile(version, image));
  }
  // Commands that write to the settings store.
  size_t Writes() {
    return CountOf(device::kBeginArea) + CountOf(device::kWriteChunk) + CountOf(device::kStoreArea);
  }
  // The image bytes of [offset, offset + n).
  std::vector<uint8_t> ImageBytes(size_t offset, size_t n) {
    return {image.begin() + offset, image.begin() + offset + n};
  }

  std::vector<uint8_t> image;
  // Matches the simulated device's version word, as the round trip's recorded fields show.
  uint16_t version = 0x0405;
};

TEST_F(Restore, NoAtTheReplugQuestionDoesNothing) {
  // Answering No to the replug question must end the job before any device search, command or port
  // open.
  ui.answer = qv::Messages::kNo;
  EXPECT_EQ(RestoreSettings(*ctx).outcome, JobOutcome::kCancelled);
  EXPECT_EQ(ui.events, Events{std::string("ask:") + texts::kReplugPrompt});
  EXPECT_EQ(find_calls, 0);
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(dev.Line().opens, 0);
}

TEST_F(Restore, RoundTripOfABackupIntoTheSameDevice) {
  const auto original = Model().settings;
  ASSERT_EQ(BackupSettings(*ctx).outcome, JobOutcome::kDone);
  // Zeroes each default area entirely, including the 4 tail bytes, so the checks below can tell
  // the bytes the restore sent from those it left alone.
  for (auto [start, length] : sim::DeviceModel::DefaultAreas()) {
    std::fill_n(Model().settings.begin() + start, length, 0);
  }
  const auto damaged = Model().settings;
  Model().ClearLog();
  ui.events.clear();
  ui.file = folder / "2026_02_03_09_05.prmz";

  EXPECT_EQ(RestoreSettings(*ctx).outcome, JobOutcome::kDone);
  EXPECT_EQ(ui.Shown(), (Events{std::string("ask:") + texts::kReplugPrompt,
                                std::string("info:") + texts::kSettingsWritten}));
  std::vector<sim::StoreRecord> expected_stores;
  for (auto [start, length] : sim::DeviceModel::DefaultAreas()) {
    // Each area is stored with its length less 4.
    expected_stores.push_back({start, static_cast<uint16_t>(length - 4)});
    for (size_t a = start; a < start + length - 4u; ++a) {
      ASSERT_EQ(Model().settings[a], original[a]) << a;
    }
    for (size_t a = start + length - 4u; a < start + length; ++a) {
      // These tail bytes stay at the zero written above because the restore never sends them.
      ASSERT_EQ(Model().settings[a], 0) << "the last 4 bytes are never sent: " << a;
    }
  }
  ASSERT_EQ(Model().store_log.size(), expected_stores.size());
  for (size_t i = 0; i < expected_stores.size(); ++i) {
    EXPECT_EQ(Model().store_log[i].start, expected_stores[i].start);
    EXPECT_EQ(Model().store_log[i].length, expected_stores[i].length);
  }
  EXPECT_EQ(fields.SettingsVersion, 0x0405);
  EXPECT_EQ(fields.DeviceVersion, 0x0405);
  EXPECT_EQ(fields.FileFirmwareVersion, 0x05);
  EXPECT_EQ(fields.DeviceFirmwareVersion, 0x05);
  // The device's FAT as it was read, before the areas were written.
  EXPECT_TRUE(std::equal(fields.FatRecord.begin(), fields.FatRecord.end(), damaged.begin() + 32));
  EXPECT_FALSE(PortOpen());
}

// Only areas 1 to min(file count, device count) are written, in order. Counts 5 and 3 give 3
// areas, and a zero on either side gives none but still reports success.
TEST_F(Restore, AreasOneToTheSmallerCountInOrder) {
  struct Case {
    uint8_t file_count;
    uint8_t device_count;
    size_t written;
  };
  const std::vector<Area> file_areas = {{200, 40}, {300, 40}, {400, 40}, {500, 40}, {600, 40}};
  const std::vector<Area> device_areas = {
      {1000, 40}, {1100, 40}, {1200, 40}, {1300, 40}, {1400, 40}};
  for (Case c : {Case{5, 3, 3}, Case{3, 5, 3}, Case{0, 4, 0}, Case{4, 0, 0}}) {
    ui.events.clear();
    Model().store_log.clear();
    FileFat(c.file_count, file_areas);
    DeviceFat(c.device_count, device_areas);
    EXPECT_EQ(RestoreSettings(*ctx).outcome, JobOutcome::kDone);
    EXPECT_EQ(ui.Shown().back(), std::string("info:") + texts::kSettingsWritten);
    ASSERT_EQ(Model().store_log.size(), c.written);
    for (size_t i = 0; i < c.written; ++i) {
      // Area i's bytes come from the file's start of area i and go to the device's.
      EXPECT_EQ(Model().store_log[i].start, device_areas[i].start);
      // 36 is 40 less 4. File area start 200 is read from image offset 168.
      EXPECT_TRUE(std::equal(Model().settings.begin() + device_areas[i].start,
                             Model().settings.begin() + device_areas[i].start + 36,
                             image.begin() + file_areas[i].start - 32))
          << "area " << i + 1;
    }
  }
}

struct LengthCase {
  const char* name;
  uint16_t file_length;
  uint16_t device_length;
  std::vector<uint16_t> chunk_counts;
};
void PrintTo(const LengthCase& c, std::ostream* os) {
  *os << c.name;
}

// Each case is named after its `name` field so that the instantiated tests read as their case.
class RestoreLengths : public Restore, public ::testing::WithParamInterface<LengthCase> {};

// The file's area lies at another start than the device's: the bytes are read at the file's
// start and written at the device's, the smaller length less 4 decides how many.
TEST_P(RestoreLengths, OneAreaRequestByRequest) {
  const LengthCase& c = GetParam();
  // The file area starts at image offset 168; the device area starts at address 1500.
  const uint16_t fs = 200, ds = 1500;
  FileFat(1, {{fs, c.file_length}});
  DeviceFat(1, {{ds, c.device_length}});
  Model().ClearLog();
  EXPECT_EQ(RestoreSettings(*ctx).outcome, JobOutcome::kDone);

  // BeginArea and StoreArea carry the device length less 4 even when fewer bytes are sent. For
  // File40Device52 the span says 48 while the chunks carry 36.
  const uint16_t m = c.device_length - 4;
  const std::vector<uint8_t> span = {static_cast<uint8_t>(ds), static_cast<uint8_t>(ds >> 8),
                                     static_cast<uint8_t>(m), static_cast<uint8_t>(m >> 8)};
  std::vector<uint8_t> commands = Commands();
  // Skips Identify and the three FAT block reads.
  std::vector<uint8_t> writes(commands.begin() + 4, commands.end());  // after Identify, 3 reads
  std::vector<uint8_t> expected = {device::kBeginArea};
  expected.insert(expected.end(), c.chunk_counts.size(), device::kWriteChunk);
  expected.push_back(device::kStoreArea);
  EXPECT_EQ(writes, expected);
  EXPECT_EQ(Model().Requests(device::kBeginArea).at(0).payload, span);
  EXPECT_EQ(Model().Requests(device::kStoreArea).at(0).payload, span);

  auto chunks = Model().Requests(device::kWriteChunk);
  size_t at = fs - 32;
  // Each chunk's payload is its index, its byte count, then the bytes, with at most 32 bytes per
  // chunk. For example, 64 bytes go as 32 + 32.
  for (size_t k = 0; k < chunks.size(); ++k) {
    const auto& p = chunks[k].payload;
    EXPECT_EQ(sim::Word(p, 0), k);
    EXPECT_EQ(sim::Word(p, 2), c.chunk_counts[k]);
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 4, p.end()), ImageBytes(at, c.chunk_counts[k]));
    at += c.chunk_counts[k];
  }
  // Only the bytes actually sent are compared with the image.
  for (size_t i = 0; i < at - (fs - 32); ++i) {
    ASSERT_EQ(Model().settings[ds + i], image[fs - 32 + i]) << i;
  }
}

// min(file, device) − 4 bytes are sent: 36 as 32+4, 64 as 32+32, 0 with no WriteChunk, and 33 as
// 32+1.
INSTANTIATE_TEST_SUITE_P(Lengths, RestoreLengths,
                         ::testing::Values(LengthCase{"File40Device52", 40, 52, {32, 4}},
                                           LengthCase{"TwoWholeChunks", 68, 68, {32, 32}},
                                           LengthCase{"NothingToSend", 4, 4, {}},
                                           LengthCase{"DeviceShorter", 100, 37, {32, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Restore, GaugeFollowsTheFatBlocksThenTheAreas) {
  std::vector<Area> areas;
  for (uint16_t i = 0; i < 8; ++i)
    areas.push_back({static_cast<uint16_t>(200 + 64 * i), 40});
  FileFat(8, areas);
  DeviceFat(8, areas);
  RestoreSettings(*ctx);
  // The gauge runs 0..100 over the three FAT blocks, then restarts and moves in eighths over the
  // areas. The halves 12.5, 37.5, 62.5 and 87.5 appear as 12, 38, 62 and 88.
  EXPECT_EQ(ui.Gauges(), (std::vector<int>{0, 33, 67, 100, 0, 12, 25, 38, 50, 62, 75, 88, 100}));
  Events labels;
  for (const auto& e : ui.events) {
    if (e.rfind("label:", 0) == 0) labels.push_back(e);
  }
  EXPECT_EQ(labels, (Events{std::string("label:") + texts::kConnecting,
                            std::string("label:") + texts::kReadingFat,
                            std::string("label:") + texts::kWritingSettings}));
}

TEST_F(Restore, VersionChecksComeBeforeAnyWrite) {
  struct Case {
    uint16_t file_version;
    uint8_t file_firmware;
    const char* text;
    std::vector<uint8_t> commands;
  };
  // A file version mismatch ends the job after the first command. A firmware byte mismatch ends it
  // after four commands, once the device FAT has been read.
  const Case cases[] = {
      {0x0406, 0x05, texts::kDeviceVersionMismatch, {1}},
      {0x0405, 0x06, texts::kFirmwareVersionMismatch, {1, 5, 5, 5}},
  };
  for (const Case& c : cases) {
    ui.events.clear();
    Model().ClearLog();
    version = c.file_version;
    // The count of 4 with one entry does not matter here, because the checks end the job before
    // any area is used.
    FileFat(4, {{64, 40}}, c.file_firmware);
    EXPECT_EQ(RestoreSettings(*ctx).outcome, JobOutcome::kFailed);
    EXPECT_EQ(ui.Shown(),
              (Events{std::string("ask:") + texts::kReplugPrompt, std::string("error:") + c.text}));
    EXPECT_EQ(Commands(), c.commands);
    // The progress window is destroyed while the port is still open, so the refusal happens while
    // connected.
    EXPECT_EQ(ui.events.back(), "destroy(port open)");
  }
}

struct RefusalCase {
  const char* name;
  // Runs after the device FAT is set, so a case may replace that FAT.
  std::function<void(Restore&)> prepare;
  std::string text;
};
void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class RestoreRefusal : public Restore, public ::testing::WithParamInterface<RefusalCase> {
 public:
  // Republishes the fixture's protected members so the case lambdas, which receive a `Restore&`,
  // can reach them after a `static_cast`.
  void Prepare() { GetParam().prepare(*this); }
  using Restore::DeviceFat;
  using Restore::FileFat;
  using Restore::image;
  using Restore::version;
  using test::JobTest::ChooseFile;
};

std::string AreaOutside(int i) {
  return texts::kAreaOutsideFile + std::to_string(i) + texts::kAreaOutsideEnd;
}
std::string AreaShort(int i) {
  return texts::kAreaTooShort + std::to_string(i) + texts::kAreaTooShortEnd;
}

TEST_P(RestoreRefusal, NothingIsWritten) {
  // This is the default device table of three 40-byte areas; some cases overwrite it.
  DeviceFat(3, {{1000, 40}, {1100, 40}, {1200, 40}});
  Prepare();
  EXPECT_EQ(RestoreSettings(*ctx).outcome, JobOutcome::kRefused);
  EXPECT_EQ(ui.Shown().back(), "error:" + GetParam().text);
  EXPECT_EQ(Writes(), 0u);
  EXPECT_EQ(ui.events.back(), "destroy(port open)");
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, RestoreRefusal,
    ::testing::Values(
        RefusalCase{"FileShorterThanFat",
                    [](Restore& t) {
                      // 61 zero bytes are refused as a damaged file before any area check.
                      static_cast<RestoreRefusal&>(t).ChooseFile("short.prmz",
                                                                 std::vector<uint8_t>(61, 0));
                    },
                    texts::kSettingsFileDamaged},
        RefusalCase{"FileStartBelow32",
                    [](Restore& t) {
                      // Area 2 starts at 16, below 32, so it has no place in the image.
                      static_cast<RestoreRefusal&>(t).FileFat(3, {{64, 40}, {16, 40}, {200, 40}});
                    },
                    AreaOutside(2)},
        RefusalCase{"FileAreaPastTheImage",
                    [](Restore& t) {
                      // Area 3 starts at 4064, and its 40 bytes run past the end of `image`.
                      static_cast<RestoreRefusal&>(t).FileFat(3, {{64, 40}, {100, 40}, {4064, 40}});
                    },
                    AreaOutside(3)},
        RefusalCase{"FileEntryPastAShortImage",
                    [](Restore& t) {
                      auto& r = static_cast<RestoreRefusal&>(t);
                      std::vector<Area> areas(14, Area{32, 4});
                      // The image is cut to 60 bytes, and only 14 entries are written. Entry 15
                      // would sit at bytes 60..63, past the end, and the device's count of 15
                      // keeps it in range of the smaller count.
                      r.image.resize(60);
                      r.DeviceFat(15, std::vector<Area>(15, Area{1000, 4}));
                      r.FileFat(15, areas);
                    },
                    AreaOutside(15)},
        RefusalCase{"DeviceCountAbove23",
                    [](Restore& t) {
                      auto& r = static_cast<RestoreRefusal&>(t);
                      // 24 areas is above the 23 the device table may hold.
                      r.DeviceFat(24, {{1000, 40}});
                      r.FileFat(1, {{64, 40}});
                    },
                    texts::kDeviceFatTooLong},
        RefusalCase{"FileLengthBelow4",
                    [](Restore& t) {
                      // A length of 3 leaves nothing after the 4 tail bytes are taken away.
                      static_cast<RestoreRefusal&>(t).FileFat(3, {{64, 40}, {100, 40}, {200, 3}});
                    },
                    AreaShort(3)},
        RefusalCase{"DeviceLengthBelow4",
                    [](Restore& t) {
                      auto& r = static_cast<RestoreRefusal&>(t);
                      // A device length of 0 is refused the same way as a file length below 4.
                      r.DeviceFat(2, {{1000, 40}, {1100, 0}});
                      r.FileFat(2, {{64, 40}, {100, 40}});
                    },
                    AreaShort(2)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Restore, FailedAreaWriteLeavesAsExceptionAfterTheEarlierAreas) {
  FileFat(3, {{200, 40}, {300, 40}, {400, 40}});
  DeviceFat(3, {{1000, 40}, {1100, 40}, {1200, 40}});
  // Area 2's StoreArea: Identify, 3 reads, area 1 (4 requests), area 2's BeginArea and 2 chunks.
  dev.device.Plan().Add(test::Silent(device::kStoreArea, 1 + 3 + 4 + 3 + 1));
  try {
    RestoreSettings(*ctx);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), texts::kNoLink);
  }
  // Area 1 stays stored; the failure is not rolled back.
  ASSERT_EQ(Model().store_log.size(), 1u);
  EXPECT_EQ(Model().store_log[0].start, 1000);
  EXPECT_EQ(CountOf(device::kBeginArea), 2u);
  EXPECT_EQ(ui.Shown(), Events{std::string("ask:") + texts::kReplugPrompt});
  EXPECT_EQ(ui.events.back(), "destroy(port open)");
  EXPECT_FALSE(PortOpen());
  // Even on an exception the port is closed and the guard is released.
  EXPECT_FALSE(guard.Busy());
}

TEST_F(Restore, FailedFatReadOrUnreadableFileLeavesAsException) {
  FileFat(1, {{200, 40}});
  // The first ReadBlock gets no answer, so the FAT read throws before any write.
  dev.device.Plan().Add(test::Silent(device::kReadBlock));
  EXPECT_THROW(RestoreSettings(*ctx), Exception);
  EXPECT_EQ(Writes(), 0u);

  dev.device.SetPlan({});
  ui.file = folder / "gone.prmz";
  try {
    RestoreSettings(*ctx);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    // The exception's text names the missing file.
    EXPECT_NE(std::string(e.what()).find("gone.prmz"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Writes(), 0u);
  EXPECT_FALSE(PortOpen());
}

TEST_F(Restore, NoFileChosenEndsSilentlyAfterTheConnection) {
  ui.file.reset();
  EXPECT_EQ(RestoreSettings(*ctx).outcome, JobOutcome::kCancelled);
  EXPECT_EQ(ui.Shown(), Events{std::string("ask:") + texts::kReplugPrompt});
  // Without a chosen file the job still connects and identifies the device, then ends without a
  // message.
  EXPECT_EQ(Commands(), std::vector<uint8_t>{device::kIdentify});
  EXPECT_EQ(ui.events.back(), "destroy(port open)");
  EXPECT_FALSE(PortOpen());
}

// `BlocksOfAreas` maps each address sent to its 32-byte block, sorted and without duplicates, and
// ignores the stored length. For example, 80..149 gives 2..4; 64..95 gives 2 alone; 256..295 and
// 300..309 share block 9 and give 8, 9.
TEST(RestoreVerify, BlocksOfTheAreasAreThoseHoldingTheBytesSent) {
  struct Case {
    const char* name;
    std::vector<AreaWrite> plan;
    std::vector<uint16_t> blocks;
  };
  // AreaWrite: device start, stored length, image offset, bytes sent.
  const Case cases[] = {
      {"one area inside a block", {{64, 36, 0, 20}}, {2}},
      {"an area over three blocks", {{80, 96, 0, 70}}, {2, 3, 4}},
      {"the last byte sent ends a block", {{64, 60, 0, 32}}, {2}},
      {"areas sharing a block, out of order", {{300, 60, 0, 10}, {256, 40, 0, 40}}, {8, 9}},
      {"nothing sent", {{128, 0, 0, 0}}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlocksOfAreas(c.plan), c.blocks) << c.name;
  }
}

TEST_F(Restore, VerifyReadsTheAreasBackAfterTheLastStore) {
  ASSERT_EQ(BackupSettings(*ctx).outcome, JobOutcome::kDone);
  for (auto [start, length] : sim::DeviceModel::DefaultAreas()) {
    std::fill_n(Model().settings.begin() + start, length, 0);
  }
  Model().ClearLog();
  ui.events.clear();
  ui.file = folder / "2026_02_03_09_05.prmz";

  JobResult result = RestoreSettings(*ctx, RestoreOptions{.verify = true});
  EXPECT_EQ(result.outcome, JobOutcome::kDone);
  EXPECT_EQ(result.verified, true);
  EXPECT_EQ(ui.Shown().back(), std::string("info:") + texts::kSettingsWritten);
  // After the last StoreArea only ReadBlock, one per block that holds a written byte.
  std::vector<uint8_t> commands = Commands();
  // `base()` of the reverse match points just past the last StoreArea.
  auto last_store = std::find(commands.rbegin(), commands.rend(), device::kStoreArea).base();
  std::vector<uint16_t> read_back;
  for (const auto& r : Model().Requests(device::kReadBlock))
    read_back.push_back(sim::Word(r.payload, 0));
  // Drops the three FAT block reads that come first.
  read_back.erase(read_back.begin(), read_back.begin() + 3);  // the FAT
  EXPECT_EQ(std::vector<uint8_t>(last_store, commands.end()),
            std::vector<uint8_t>(read_back.size(), device::kReadBlock));
  // Areas at 64+40, 128+100, 256+260, 768+68, each less its last 4 bytes.
  EXPECT_EQ(read_back,
            (std::vector<uint16_t>{2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 24, 25}));
  auto checking = std::find(ui.events.begin(), ui.events.end(),
                            std::string("label:") + texts::kCheckingSettings);
  ASSERT_NE(checking, ui.events.end());
  EXPECT_EQ(ui.Gauges().back(), 100);
}

TEST_F(Restore, VerifyNamesTheAreaItsAddressAndTheFirstByteThatDiffers) {
  ASSERT_EQ(BackupSettings(*ctx).outcome, JobOutcome::kDone);
  ui.events.clear();
  ui.file = folder / "2026_02_03_09_05.prmz";
  // Every area is stored with its byte 30 inverted; the first area (64, 36 bytes sent) shows it.
  sim::FaultRule miswrite(sim::FaultKind::kMiswrite);
  miswrite.command = device::kStoreArea;
  miswrite.value = 30;
  dev.device.Plan().Add(miswrite);
  // This is the value that was sent; the device holds its inverse.
  const uint8_t sent = Model().settings[64 + 30];

  JobResult result = RestoreSettings(*ctx, RestoreOptions{.verify = true});
  EXPECT_EQ(result.outcome, JobOutcome::kFailed);
  EXPECT_EQ(result.verified, false);
  char expected[256];
  // Area 1, address 0x40, offset 30, then the sent value and the stored value.
  std::snprintf(expected, sizeof expected, texts::kVerifyMismatchFormat, 1u, 0x40u, 30u,
                static_cast<unsigned>(sent), static_cast<unsigned>(sent ^ 0xFF));
  EXPECT_EQ(ui.Shown().back(), std::string("error:") + expected);
  EXPECT_EQ(std::count(ui.events.begin(), ui.events.end(),
                       std::string("info:") + texts::kSettingsWritten),
            0)
      << "no success message";
  // A failed verification still closes the port.
  EXPECT_FALSE(PortOpen());
}

}  // namespace
}  // namespace qv
