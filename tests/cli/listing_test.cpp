/*
 * Tests the command line's port and file helpers. DevicePathFromArgument turns an argument into a
 * device path, and FormatPortsListing writes tab-separated lines. ListPorts, DescribePort and
 * SearchAsAutoWould run against a fake serial platform with COM3, COM5 and COM17 and a
 * ListedRegistry, and the registry's entry order decides the automatic pick. A port held elsewhere
 * is stopped at or passed over depending on the HeldPorts argument. Firmware and settings files
 * are reduced to facts and then to text lines.
 */
#include <gtest/gtest.h>

#include "apps/cli/device_path.h"
#include "apps/cli/file_info.h"
#include "shell/ports_listing.h"
#include "jobs/input_refused.h"
#include "jobs/settings_file.h"
#include "listed_registry.h"
#include "platform/device_registry.h"
#include "platform/fake/fake_serial.h"

namespace qv::cli {
namespace {

TEST(DevicePathFromArgument, BarePortNamesGetTheDevicePrefixOnWindowsOnly) {
  struct Case {
    std::string argument;
    PathStyle style;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"/dev/ttyACM0", PathStyle::kPosix, "/dev/ttyACM0"},
      {"COM5", PathStyle::kPosix, "COM5"},
      {"COM5", PathStyle::kWindows, "\\\\.\\COM5"},
      {"com12", PathStyle::kWindows, "\\\\.\\COM12"},
      {"\\\\.\\COM5", PathStyle::kWindows, "\\\\.\\COM5"},
      {"COM05", PathStyle::kWindows, "COM05"},
      {"COM", PathStyle::kWindows, "COM"},
      {"COMX", PathStyle::kWindows, "COMX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(DevicePathFromArgument(c.argument, c.style), c.path);
  }
}

TEST(FormatPortsListing, OneTabSeparatedLinePerPortThenTheAutoLine) {
  const std::string socket = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0";
  std::vector<PortRow> rows = {
      {1, "/dev/ttyACM0", "Holtek USB-UART (COM1)", "1-2:1.0", socket, "HT0042"},
      {2, "/dev/ttyACM1", "Holtek USB-UART (COM2)", "1-3:1.0", socket, ""},
      {17, "/dev/ttyUSB0", "", "", "", ""},
      {3, "/dev/pts/4", "odd\tname\n", "", "", ""}};
  AutoPick pick{AutoPick::Kind::kPort, 1, "/dev/ttyACM0", {}};
  // The columns are COMn, path, friendly name, socket and serial number; the instance is not
  // printed. An empty field becomes -, and a tab or newline inside a field becomes a space, so
  // odd\tname\n turns into "odd name ". The auto line with the picked port comes last.
  EXPECT_EQ(FormatPortsListing(rows, pick),
            "COM1\t/dev/ttyACM0\tHoltek USB-UART (COM1)\t" + socket + "\tHT0042\n" +
                "COM2\t/dev/ttyACM1\tHoltek USB-UART (COM2)\t" + socket + "\t-\n" +
                "COM17\t/dev/ttyUSB0\t-\t-\t-\n"
                "COM3\t/dev/pts/4\todd name \t-\t-\n"
                "auto\tCOM1\t/dev/ttyACM0\n");
}

TEST(FormatPortsListing, AutoLineWithoutAPort) {
  struct Case {
    AutoPick pick;
    std::string line;
  };
  // Without a port the auto line gives only its kind; an error adds the reason as a third column.
  // No rows leave the auto line alone.
  const std::vector<Case> cases = {
      {{AutoPick::Kind::kNone, 0, {}, {}}, "auto\tnone\n"},
      {{AutoPick::Kind::kUnavailable, 0, {}, {}}, "auto\tunavailable\n"},
      {{AutoPick::Kind::kError, 0, {}, "'x' is not a valid integer value"},
       "auto\terror\t'x' is not a valid integer value\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatPortsListing({}, c.pick), c.line);
}

// Ports 3, 5 and 17 are present, and the registry stays empty until a test fills it.
struct ListPortsFixture {
  ListPortsFixture() {
    serial.AddPort(3);
    serial.AddPort(5);
    serial.AddPort(17);
  }
  platform::fake::VirtualClock clock;
  platform::fake::FakeSerialPlatform serial{clock};
  ListedRegistry registry;
};

// Each present port is named after the USB entry that names it, with that entry's socket and
// serial number, for a fixture's line to be bound to.
TEST(ListPorts, NamesPresentPortsAndPicksWhatTheSearchWouldOpen) {
  ListPortsFixture f;
  // Rows come in port-number order (3, 5, 17), not registry order, with the fake platform's
  // fake:COMn paths. The stale COM7 entry gives no row, and COM17, which has no entry, gets empty
  // names.
  f.registry.entries = {{"a", "Holtek USB-UART (COM7)"},  // a stale entry: COM7 is absent
                        {"1-2:1.0", "Holtek USB-UART (COM5)"},
                        {"1-3:1.0", "Holtek USB-UART (COM3)"}};
  f.registry.details["1-2:1.0"] = {"COM5", "HT0042", "/dev/serial/by-path/x-usb-0:2:1.0"};
  f.registry.details["1-3:1.0"] = {"COM3", "", "/dev/serial/by-path/x-usb-0:3:1.0"};
  PortsReport report = ListPorts(f.serial, &f.registry, f.clock);
  const std::vector<PortRow> rows = {{3, "fake:COM3", "Holtek USB-UART (COM3)", "1-3:1.0",
                                      "/dev/serial/by-path/x-usb-0:3:1.0", ""},
                                     {5, "fake:COM5", "Holtek USB-UART (COM5)", "1-2:1.0",
                                      "/dev/serial/by-path/x-usb-0:2:1.0", "HT0042"},
                                     {17, "fake:COM17", "", "", "", ""}};
  ASSERT_EQ(report.rows.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].number);
    EXPECT_EQ(report.rows[i].number, rows[i].number);
    EXPECT_EQ(report.rows[i].path, rows[i].path);
    EXPECT_EQ(report.rows[i].friendly_name, rows[i].friendly_name);
    EXPECT_EQ(report.rows[i].instance, rows[i].instance);
    EXPECT_EQ(report.rows[i].socket, rows[i].socket);
    EXPECT_EQ(report.rows[i].serial_number, rows[i].serial_number);
  }
  // The first listed entry whose port is present now wins, as in the main window's search.
  EXPECT_EQ(report.pick.kind, AutoPick::Kind::kPort);
  // COM5 wins because its entry comes before COM3's; the absent COM7 ahead of both is skipped.
  EXPECT_EQ(report.pick.number, 5);
  EXPECT_EQ(report.pick.path, "fake:COM5");
  EXPECT_FALSE(f.serial.Line(5)->is_open) << "the listing leaves the port closed";
}

// What a line's journal says of the port a device was served on: the row the listing gives it.
TEST(DescribePort, TheListingsRowOfOnePort) {
  ListPortsFixture f;
  f.registry.entries = {{"1-2:1.0", "Holtek USB-UART (COM5)"}};
  f.registry.details["1-2:1.0"] = {"COM5", "HT0042", "/dev/serial/by-path/x-usb-0:2:1.0"};
  PortRow row = DescribePort(f.serial, &f.registry, 5);
  EXPECT_EQ(row.number, 5);
  EXPECT_EQ(row.path, "fake:COM5");
  EXPECT_EQ(row.instance, "1-2:1.0");
  EXPECT_EQ(row.socket, "/dev/serial/by-path/x-usb-0:2:1.0");
  EXPECT_EQ(row.serial_number, "HT0042");
  // Without a registry the row still has its number and path but no entry fields.
  EXPECT_EQ(DescribePort(f.serial, nullptr, 5).instance, "") << "no registry, no entry";
}

// A line's search passes over the port another program holds, where --auto's would stop at it.
TEST(ListPorts, ALinesSearchPassesOverAHeldPort) {
  ListPortsFixture f;
  // With this flag a held port still appears, but opening it fails.
  f.serial.held_ports_present = true;  // as on Linux
  f.serial.Line(3)->held_elsewhere = true;
  f.registry.entries = {{"a", "Holtek (COM3)"}, {"b", "Holtek (COM5)"}};
  // The default search stops at COM3, the first entry, although it is held. Passing over takes
  // COM5, and with both held it finds nothing.
  EXPECT_EQ(SearchAsAutoWould(f.serial, f.registry, f.clock).number, 3);
  AutoPick line = SearchAsAutoWould(f.serial, f.registry, f.clock, HeldPorts::kPassOver);
  EXPECT_EQ(line.kind, AutoPick::Kind::kPort);
  EXPECT_EQ(line.number, 5);
  f.serial.Line(5)->held_elsewhere = true;
  EXPECT_EQ(SearchAsAutoWould(f.serial, f.registry, f.clock, HeldPorts::kPassOver).kind,
            AutoPick::Kind::kNone);
}

// Windows' own driver names the device without "Holtek": the listing names the port as the
// search's second pass takes it.
TEST(ListPorts, NamesThePortsOfTheSystemsOwnDriver) {
  ListPortsFixture f;
  f.registry.entries = {{"a", "USB Serial Device (COM7)"},  // stale
                        {"b", "Последовательное устройство USB (COM17)"}};
  // COM7 is absent, so the pick and the only named row are COM17's, the third row in number order.
  PortsReport report = ListPorts(f.serial, &f.registry, f.clock);
  ASSERT_EQ(report.rows.size(), 3u);
  EXPECT_EQ(report.rows[2].friendly_name, "Последовательное устройство USB (COM17)");
  EXPECT_EQ(report.pick.kind, AutoPick::Kind::kPort);
  EXPECT_EQ(report.pick.number, 17);
}

TEST(ListPorts, AutoLineWhenTheSearchFindsNothingOrStops) {
  ListPortsFixture f;
  f.registry.entries = {{"a", "USB Serial Device (COM7)"}};  // COM7 is absent
  // The only entry names an absent port, so the pick is none.
  EXPECT_EQ(ListPorts(f.serial, &f.registry, f.clock).pick.kind, AutoPick::Kind::kNone);

  // A port text that is no number stops the search with its error; the names still list.
  f.registry.entries = {{"a", "Holtek (COM5)"}, {"b", "Holtek COMPORT (COM3)"}};
  // The names still list even though one entry's text is bad; rows[1] is COM5 in number order.
  PortsReport report = ListPorts(f.serial, &f.registry, f.clock);
  EXPECT_EQ(report.rows[1].friendly_name, "Holtek (COM5)");
  EXPECT_EQ(report.pick.kind, AutoPick::Kind::kPort) << "COM5 comes first in the list";
  // With the bad COMPORT entry listed first, the search reaches it before COM5 and stops with an
  // error that carries a reason.
  f.registry.entries = {{"b", "Holtek COMPORT (COM3)"}, {"a", "Holtek (COM5)"}};
  report = ListPorts(f.serial, &f.registry, f.clock);
  EXPECT_EQ(report.pick.kind, AutoPick::Kind::kError);
  EXPECT_FALSE(report.pick.reason.empty());

  // A null registry makes the search unavailable.
  EXPECT_EQ(ListPorts(f.serial, nullptr, f.clock).pick.kind, AutoPick::Kind::kUnavailable);
}

// Only the extension of the last path component counts, compared without case, so the dir.x folder
// does not matter. "rom" without a dot is unknown.
TEST(KindOfFile, ByExtensionInAnyCase) {
  EXPECT_EQ(KindOfFile("fw.rom"), FileKind::kFirmware);
  EXPECT_EQ(KindOfFile("dir.x/FW.ROM"), FileKind::kFirmware);
  EXPECT_EQ(KindOfFile("2026_02_03_09_05.prmz"), FileKind::kSettings);
  EXPECT_EQ(KindOfFile("s.PrMz"), FileKind::kSettings);
  EXPECT_EQ(KindOfFile("notes.txt"), FileKind::kUnknown);
  EXPECT_EQ(KindOfFile("rom"), FileKind::kUnknown);
}

TEST(DescribeFirmwareFile, TrailerFieldsAndWholePages) {
  // Three pages and a trailer: type 0x21, version 0x0405, load address 0x00012000.
  std::vector<uint8_t> rom(3 * 1024, 0xAB);
  // The 7-byte trailer holds the type byte, then the version in little-endian order (05 04 gives
  // 0x0405), then the load address in little-endian order (00 20 01 00 gives 0x00012000).
  for (uint8_t b : {0x21, 0x05, 0x04, 0x00, 0x20, 0x01, 0x00})
    rom.push_back(b);
  // Pages count whole 1024-byte pages before the trailer, 3072 / 1024 = 3, and size is the whole
  // file, 3072 + 7 = 3079.
  EXPECT_EQ(DescribeFirmwareFile(FirmwareFactsOf(rom)),
            "type=0x21 version=0x0405 load_address=0x00012000 pages=3 size=3079\n");
  // Only the trailer: no page at all.
  std::vector<uint8_t> tiny(rom.end() - 7, rom.end());
  EXPECT_EQ(DescribeFirmwareFile(FirmwareFactsOf(tiny)),
            "type=0x21 version=0x0405 load_address=0x00012000 pages=0 size=7\n");
  // Six bytes is shorter than the trailer, so the file is refused.
  EXPECT_THROW(FirmwareFactsOf({1, 2, 3, 4, 5, 6}), InputRefused);
}

TEST(DescribeSettingsFile, VersionWordFatHeadAndAreas) {
  std::vector<uint8_t> image(kSettingsImageBytes, 0);
  image[0] = 2;     // Count
  image[1] = 0x12;  // firmware version byte
  // From byte 4, each area takes four bytes: a 16-bit little-endian start and a 16-bit
  // little-endian length. The second area is start 0x0100 with length 0x012C, which is 300. Only
  // Count areas are described.
  image[4] = 0x40;  // area 1: start 0x0040, length 40
  image[6] = 40;
  image[8] = 0x00;  // area 2: start 0x0100, length 300
  image[9] = 0x01;
  image[10] = 0x2C;
  image[11] = 0x01;
  auto file = EncodeSettingsFile(0x0405, image);
  EXPECT_EQ(DescribeSettingsFile(SettingsFactsOf(file)),
            "version=0x0405 size=4066 count=2 firmware=0x12\n"
            "area=1 start=0x0040 length=40\n"
            "area=2 start=0x0100 length=300\n");
  // A file cut to 61 bytes is refused rather than described.
  std::vector<uint8_t> short_file(file.begin(), file.begin() + 61);
  EXPECT_THROW(SettingsFactsOf(short_file), InputRefused);
}

}  // namespace
}  // namespace qv::cli
