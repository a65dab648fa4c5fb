// The comparison of settings as a restore would meet them, the text it prints and the desktop
// programs' question, over tables of area layouts; and the list of areas a restore is limited to.

#include "jobs/settings_diff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/area_list.h"
#include "jobs/input_refused.h"
#include "jobs/job_texts.h"
#include "jobs/settings_diff_text.h"

namespace qv {
namespace {

// This is one FAT entry as Image writes it, a start address and a length.
struct Area {
  uint16_t start;
  uint16_t length;
};

// A settings image whose byte at address a is a's low byte, under the given FAT.
std::vector<uint8_t> Image(uint8_t count, const std::vector<Area>& areas, uint8_t firmware = 0x05,
                           size_t size = kSettingsImageBytes) {
  // Image index j stands for address j + kImageBaseAddress. The tests below reach address a at
  // index a - 32.
  std::vector<uint8_t> image(size);
  for (size_t j = 0; j < image.size(); ++j)
    image[j] = static_cast<uint8_t>(j + kImageBaseAddress);
  // The header is the count in byte 0, the firmware in byte 1 and two zero bytes. Entries follow
  // from offset 4, four bytes each, with start and length little-endian. For example, {100, 40}
  // becomes 100, 0, 40, 0.
  image[0] = count;
  image[1] = firmware;
  image[2] = image[3] = 0;
  // Entries are written even past the count, so the count alone decides how many areas a side has.
  // The file-only and device-only cases rely on this.
  for (size_t i = 0; i < areas.size(); ++i) {
    uint8_t* e = image.data() + 4 * (i + 1);
    e[0] = static_cast<uint8_t>(areas[i].start);
    e[1] = static_cast<uint8_t>(areas[i].start >> 8);
    e[2] = static_cast<uint8_t>(areas[i].length);
    e[3] = static_cast<uint8_t>(areas[i].length >> 8);
  }
  return image;
}

SettingsSide Side(std::vector<uint8_t> image, uint16_t version = 0x0405) {
  return FileSide(SettingsFile{version, std::move(image)});
}

struct LayoutCase {
  const char* name;
  uint8_t device_count;
  std::vector<Area> device_areas;
  uint8_t file_count;
  std::vector<Area> file_areas;
  // Device addresses whose byte is inverted.
  std::vector<uint16_t> changed;
  std::vector<AreaComparison> expected;
  bool same;
};

// The differing count is the total length of the runs' new bytes. For example, runs of 1 and 2
// bytes give 3.
AreaComparison Both(size_t area, uint16_t file_start, uint16_t device_start, uint16_t length,
                    std::vector<DifferingRun> runs = {}) {
  size_t differing = 0;
  for (const DifferingRun& r : runs)
    differing += r.new_bytes.size();
  return {area, AreaSides::kBoth, file_start, device_start, length, differing, std::move(runs)};
}
AreaComparison FileOnly(size_t area, uint16_t start, uint16_t length) {
  return {area, AreaSides::kFileOnly, start, std::nullopt, length, 0, {}};
}
AreaComparison DeviceOnly(size_t area, uint16_t start, uint16_t length) {
  return {area, AreaSides::kDeviceOnly, std::nullopt, start, length, 0, {}};
}

TEST(SettingsDiff, AreasAsARestorePairsThem) {
  // Both images hold the low byte of each address; the device's byte at each changed address is
  // inverted.
  const std::vector<Area> two = {{100, 40}, {300, 20}};
  // Each compared length is 4 less than the FAT length (40 gives 36, 20 gives 16), so bytes
  // changed in an area's last 4 leave the images the same. A run holds its offset from the area's
  // start, the device's bytes, then the file's bytes. For example, address 110 holds 0x6e, the
  // inverted device byte is 0x91, and the run is at offset 10.
  const LayoutCase cases[] = {
      {"equal", 2, two, 2, two, {}, {Both(1, 100, 100, 36), Both(2, 300, 300, 16)}, true},
      {"one byte",
       2,
       two,
       2,
       two,
       {110},
       {Both(1, 100, 100, 36, {{10, {0x91}, {0x6e}}}), Both(2, 300, 300, 16)},
       false},
      {"two runs split by an equal byte",
       2,
       two,
       2,
       two,
       {301, 303, 304},
       {Both(1, 100, 100, 36),
        Both(2, 300, 300, 16, {{1, {0xd2}, {0x2d}}, {3, {0xd0, 0xcf}, {0x2f, 0x30}}})},
       false},
      {"a run at the area's end",
       2,
       two,
       2,
       two,
       {133, 134, 135},
       {Both(1, 100, 100, 36, {{33, {0x7a, 0x79, 0x78}, {0x85, 0x86, 0x87}}}),
        Both(2, 300, 300, 16)},
       false},
      {"only the last 4 bytes",
       2,
       two,
       2,
       two,
       {136, 137, 138, 139},
       {Both(1, 100, 100, 36), Both(2, 300, 300, 16)},
       true},
      {"an area in the file only",
       1,
       two,
       2,
       two,
       {},
       {Both(1, 100, 100, 36), FileOnly(2, 300, 16)},
       false},
      {"an area in the device only",
       2,
       two,
       1,
       two,
       {},
       {Both(1, 100, 100, 36), DeviceOnly(2, 300, 16)},
       false},
      {"Count 0 in the file",
       2,
       two,
       0,
       {},
       {},
       {DeviceOnly(1, 100, 36), DeviceOnly(2, 300, 16)},
       false},
      {"Count 0 on both sides", 0, {}, 0, {}, {}, {}, true},
      // The file keeps area 1 at 200 (length 40), the device at 1000 (length 52): 36 bytes are
      // compared, the file's from 200 with the device's from 1000, which hold the same bytes but
      // one.
      {"FATs that place an area at other starts",
       1,
       {{1000, 52}},
       1,
       {{200, 40}},
       {1005},
       {Both(1, 200, 1000, 36, {{5, {0x32}, {0xcd}}})},
       false},
  };
  for (const LayoutCase& c : cases) {
    std::vector<uint8_t> file = Image(c.file_count, c.file_areas);
    std::vector<uint8_t> device = Image(c.device_count, c.device_areas);
    // The file's area 1 is copied to the device's own start, so only the inverted addresses differ
    // even though the two FATs place the area apart.
    if (!c.device_areas.empty() && !c.file_areas.empty() &&
        c.device_areas[0].start != c.file_areas[0].start) {
      // The device holds the file's area 1 at its own start.
      std::copy_n(file.begin() + (c.file_areas[0].start - 32), c.file_areas[0].length,
                  device.begin() + (c.device_areas[0].start - 32));
    }
    for (uint16_t a : c.changed)
      device[a - 32] = static_cast<uint8_t>(~device[a - 32]);
    // The device side is passed first and the file second, which is why the device's bytes appear
    // as the old ones in each run.
    SettingsDiff diff = CompareSettings(Side(device), Side(file));
    EXPECT_EQ(diff.areas, c.expected) << c.name;
    EXPECT_EQ(diff.Same(), c.same) << c.name;
  }
}

TEST(SettingsDiff, VersionsFirmwareAndAnAreaListAsTheRestoreSeesThem) {
  const std::vector<Area> areas = {{100, 40}, {300, 20}, {400, 10}};
  std::vector<uint8_t> device = Image(3, areas, 0x05);
  // One byte is flipped in area 1 and one in area 2, and area 3 stays equal, so 2 bytes differ.
  device[110 - 32] ^= 0xFF;
  device[310 - 32] ^= 0xFF;
  SettingsDiff diff = CompareSettings(Side(device, 0x0405), Side(Image(3, areas, 0x06), 0x0406));
  EXPECT_TRUE(diff.VersionDiffers());
  EXPECT_TRUE(diff.FirmwareDiffers());
  EXPECT_EQ(diff.DifferingBytes(), 2u);

  // A restore limited to area 2 compares area 2 only, and names no area on one side only.
  std::vector<uint8_t> longer = Image(4, {{100, 40}, {300, 20}, {400, 10}, {500, 8}});
  // Only area 2 is compared. Area 4 exists only in the longer file but is not listed, because the
  // restore is limited to area 2.
  diff = CompareSettings(Side(device), Side(longer), {2});
  ASSERT_EQ(diff.areas.size(), 1u);
  EXPECT_EQ(diff.areas[0].area, 2u);
  EXPECT_EQ(diff.DifferingBytes(), 1u);
  EXPECT_FALSE(diff.Same());
}

// Each damaged table must throw InputRefused, and its text must equal the expected one exactly.
// Reaching ADD_FAILURE means nothing was thrown.
TEST(SettingsDiff, DamagedTablesAreRefusedAsTheRestoreRefusesThem) {
  struct Case {
    const char* name;
    std::vector<uint8_t> device;
    std::vector<uint8_t> file;
    std::string text;
  };
  auto outside = [](int i) {
    return texts::kAreaOutsideFile + std::to_string(i) + texts::kAreaOutsideEnd;
  };
  const Case cases[] = {
      {"a device Count above 23", Image(24, {{100, 40}}), Image(1, {{100, 40}}),
       texts::kDeviceFatTooLong},
      {"a file area past the image", Image(1, {{100, 40}}), Image(1, {{4080, 40}}), outside(1)},
      {"a length below 4", Image(1, {{100, 3}}), Image(1, {{100, 40}}),
       texts::kAreaTooShort + std::string("1") + texts::kAreaTooShortEnd},
      // Two files: A, the device's part, is shorter than its own FAT says.
      {"the device's part past its file's end", Image(1, {{1000, 40}}, 0x05, 200),
       Image(1, {{100, 40}}), outside(1)},
  };
  for (const Case& c : cases) {
    try {
      CompareSettings(Side(c.device), Side(c.file));
      ADD_FAILURE() << c.name << ": not refused";
    } catch (const InputRefused& e) {
      EXPECT_EQ(e.what(), c.text) << c.name;
    }
  }
}

TEST(SettingsDiffText, OneLinePerAreaAndPerRunOldBeforeNew) {
  SettingsDiff diff;
  diff.device_version = 0x0405;
  diff.file_version = 0x0406;
  diff.device_firmware = diff.file_firmware = 0x05;
  diff.areas = {Both(1, 0x40, 0x40, 36),
                Both(2, 0x100, 0x80, 96, {{4, {0x01, 0x02}, {0x03, 0x04}}, {95, {0xff}, {0x00}}}),
                Both(3, 0x200, 0x200, 10, {{0, {0xab}, {0xcd}}}), FileOnly(5, 0x300, 36),
                DeviceOnly(6, 0x340, 0)};
  // The version and firmware lines come first, each either same or old -> new with its mismatch
  // text. Each area gets a header, then one line per run with the device's hex bytes before the
  // file's. The count in area 2's header, 3, is the 2 + 1 bytes of its runs, and the word "byte"
  // is singular for 1.
  EXPECT_EQ(DiffText(diff),
            std::string("version 0x0405 -> 0x0406: ") + texts::kDeviceVersionMismatch +
                "\n"
                "firmware 0x05: same\n"
                "area 1 device_start=0x0040 file_start=0x0040 length=36: same\n"
                "area 2 device_start=0x0080 file_start=0x0100 length=96: 3 bytes differ\n"
                "area 2 offset 4: 01 02 -> 03 04\n"
                "area 2 offset 95: ff -> 00\n"
                "area 3 device_start=0x0200 file_start=0x0200 length=10: 1 byte differs\n"
                "area 3 offset 0: ab -> cd\n"
                "area 5 file_start=0x0300 length=36: only in the file\n"
                "area 6 device_start=0x0340 length=0: only in the device\n");
  diff.file_version = 0x0405;
  diff.file_firmware = 0x06;
  // Only the header lines before area 1 are compared, after the versions are made equal and the
  // firmware bytes different.
  EXPECT_EQ(DiffText(diff).substr(0, DiffText(diff).find("area 1")),
            std::string("version 0x0405: same\nfirmware 0x05 -> 0x06: ") +
                texts::kFirmwareVersionMismatch + "\n");
}

TEST(SettingsDiffText, TheQuestionNamesTheAreasThatChangeAndTheirBytes) {
  SettingsDiff none;
  none.areas = {Both(1, 0x40, 0x40, 36), FileOnly(2, 0x80, 8)};
  // A file-only area is not written by a restore, so it adds no change, and an empty diff has no
  // change either.
  EXPECT_EQ(PreviewQuestion(none), texts::kPreviewSame) << "an area no restore writes is no change";
  EXPECT_EQ(PreviewQuestion(SettingsDiff{}), texts::kPreviewSame);

  SettingsDiff one;
  one.areas = {Both(1, 0x40, 0x40, 36), Both(2, 0x80, 0x80, 36, {{0, {1, 2, 3}, {4, 5, 6}}})};
  EXPECT_EQ(PreviewQuestion(one), "Будет изменена область 2 (3 байта). Записать?");

  SettingsDiff two = one;
  two.areas.push_back(
      Both(3, 0x100, 0x100, 36, {{0, std::vector<uint8_t>(12), std::vector<uint8_t>(12, 1)}}));
  // The byte total is 3 from area 2 plus 12 from area 3, which makes 15.
  EXPECT_EQ(PreviewQuestion(two), "Будут изменены области 2, 3 (15 байт). Записать?");

  const std::pair<size_t, const char*> counts[] = {
      {1, "1 байт"},     {2, "2 байта"},    {4, "4 байта"},    {5, "5 байт"},       {11, "11 байт"},
      {12, "12 байт"},   {14, "14 байт"},   {21, "21 байт"},   {22, "22 байта"},    {25, "25 байт"},
      {101, "101 байт"}, {111, "111 байт"}, {112, "112 байт"}, {1024, "1024 байта"}};
  // The table checks the word form at 1, 2, 4, 5 and 21 through 25, and checks that 11, 12, 14,
  // 111 and 112 take the same form as 5.
  for (auto [n, text] : counts)
    EXPECT_EQ(ByteCountText(n), text) << n;
}

TEST(AreaList, ParsedFromWhatAUserTypes) {
  struct Case {
    const char* text;
    AreaList areas;  // empty: refused
    const char* reason = nullptr;
  };
  const Case cases[] = {
      {"2", {2}},
      {"1,3", {1, 3}},
      {"3,1", {1, 3}},
      {" 1 , 23 ", {1, 23}},
      {"0", {}, texts::kAreaListNotNumbers},
      {"", {}, texts::kAreaListNotNumbers},
      {"1,,3", {}, texts::kAreaListNotNumbers},
      {"1,", {}, texts::kAreaListNotNumbers},
      {"a", {}, texts::kAreaListNotNumbers},
      {"1-3", {}, texts::kAreaListNotNumbers},
      {"+2", {}, texts::kAreaListNotNumbers},
      {"1000", {}, texts::kAreaListNotNumbers},
      {"2,2", {}, texts::kAreaListTwice},
  };
  for (const Case& c : cases) {
    // Areas come back sorted and with spaces trimmed. A refusal leaves areas empty and builds its
    // text from kAreaListBad, the text as typed, kAreaListBadMiddle and the reason. Success leaves
    // the refusal empty.
    AreaListParse parsed = ParseAreaList(c.text);
    EXPECT_EQ(parsed.areas, c.areas) << '"' << c.text << '"';
    if (c.reason) {
      EXPECT_EQ(parsed.refusal,
                texts::kAreaListBad + std::string(c.text) + texts::kAreaListBadMiddle + c.reason);
    } else {
      EXPECT_EQ(parsed.refusal, "") << c.text;
    }
  }
  // FirstAreaPast returns the first listed area greater than the count, or nullopt when none is
  // greater. For example, 3 against a count of 3 is not past it.
  EXPECT_EQ(FirstAreaPast({1, 3, 5}, 4), 5u);
  EXPECT_EQ(FirstAreaPast({1, 3}, 3), std::nullopt);
  // Both texts embed the area number and the count of areas.
  EXPECT_EQ(AreaNotPairedText(5, 4),
            "Области 5 нет в таблицах файла и МК: общих областей 4. Настройки не записаны.");
  EXPECT_EQ(AreaNotInFileText(5, 0),
            "Области 5 нет в файле настроек: в его таблице областей 0. Настройки не записаны.");
}

}  // namespace
}  // namespace qv
