#include <gtest/gtest.h>

#include "platform/posix/device_registry_sysfs.h"
#include "shell/device_discovery.h"
#include "shell/friendly_name.h"
#include "support/link_fixture.h"
#include "temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// A fake /sys/bus/usb/devices: devices with their ids and strings, interfaces with their number
// and tty.
struct FakeSysfs {
  void Device(const std::string& name, const std::string& vendor, const std::string& product_id,
              const std::string& manufacturer, const std::string& product) {
    fs::create_directories(dir / name);
    test::WriteBytes(dir / name / "idVendor", vendor + "\n");
    test::WriteBytes(dir / name / "idProduct", product_id + "\n");
    if (!manufacturer.empty()) test::WriteBytes(dir / name / "manufacturer", manufacturer + "\n");
    if (!product.empty()) test::WriteBytes(dir / name / "product", product + "\n");
  }
  void Interface(const std::string& name, const std::string& number, const fs::path& tty) {
    fs::create_directories(dir / name / tty);
    test::WriteBytes(dir / name / "bInterfaceNumber", number + "\n");
  }
  test::TempDir dir;
};

TEST(SysfsDeviceRegistry, ListsTheDeviceInterfacesWithTheirPorts) {
  FakeSysfs sys;
  sys.Device("1-2", "04d9", "8008", "Holtek", "USB Virtual Serial");
  sys.Interface("1-2:1.0", "00", "tty/ttyACM2");
  sys.Interface("1-2:1.1", "01", "");
  sys.Device("1-1", "04d9", "8008", "Holtek", "");
  sys.Interface("1-1:1.0", "00", "ttyUSB1");
  sys.Device("2-1", "0403", "6001", "FTDI", "FT232R USB UART");
  sys.Interface("2-1:1.0", "00", "ttyUSB0");
  sys.Device("3-1", "04d9", "8008", "", "");
  sys.Interface("3-1:1.0", "00", "tty/ttyACM9");

  platform::PortTable table = platform::PortTable::PosixDefault();
  table.SetPath(10, "/dev/pts/4");  // ttyACM9 is no longer in the table
  auto registry = platform::MakeSysfsDeviceRegistry(table, sys.dir.path);

  EXPECT_EQ(registry->InstanceNames(), (std::vector<std::string>{"1-1:1.0", "1-2:1.0", "3-1:1.0"}));
  EXPECT_EQ(registry->FriendlyName("1-2:1.0"), "Holtek USB Virtual Serial (COM3)");
  EXPECT_EQ(registry->FriendlyName("1-1:1.0"), "Holtek (COM18)");
  EXPECT_EQ(registry->FriendlyName("3-1:1.0"), "Holtek 04d9:8008")
      << "no strings and no port in the table";
  EXPECT_EQ(registry->FriendlyName("2-1:1.0"), std::nullopt) << "another device";
  EXPECT_EQ(registry->FriendlyName("1-2:1.1"), std::nullopt) << "another interface";
  EXPECT_EQ(PortOfFriendlyName(*registry->FriendlyName("1-2:1.0")), 3)
      << "the device search reads the names it makes";
}

// The names are made for the device search, whose port is the first "COM" in the name: a
// "COM" in the device's own strings must not come before it.
TEST(SysfsDeviceRegistry, UsbStringsNeverHoldThePortMarker) {
  FakeSysfs sys;
  sys.Device("1-3", "04d9", "8008", "Holtek COMMS", "USB Virtual COM Port");
  sys.Interface("1-3:1.0", "00", "tty/ttyACM4");
  auto registry =
      platform::MakeSysfsDeviceRegistry(platform::PortTable::PosixDefault(), sys.dir.path);
  auto name = registry->FriendlyName("1-3:1.0");
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, "Holtek ComMS USB Virtual Com Port (COM5)");
  EXPECT_EQ(PortOfFriendlyName(*name), 5);
}

// The USB ids say whose device it is; the strings it reports may say anything or nothing. Every
// name carries the vendor marker and ends with the port, and the search finds the device by it.
TEST(SysfsDeviceRegistry, TheDeviceIsFoundWhateverItsUsbStringsSay) {
  struct Case {
    const char* what;
    std::optional<std::string> manufacturer, product;  // nothing: no such file
    std::string name;
  };
  const Case cases[] = {
      {"no strings", {}, {}, "Holtek 04d9:8008 (COM3)"},
      {"empty strings", "", " ", "Holtek 04d9:8008 (COM3)"},
      {"another vendor", "Acme", "Widget COM bridge",
       "Holtek 04d9:8008 Acme Widget Com bridge (COM3)"},
      {"the vendor in the product", {}, "Holtek HT32 VCP", "Holtek HT32 VCP (COM3)"},
      {"the vendor in capitals", "HOLTEK", {}, "Holtek 04d9:8008 HOLTEK (COM3)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSysfs sys;
    sys.Device("1-4", "04d9", "8008", "", "");
    if (c.manufacturer) test::WriteBytes(sys.dir / "1-4" / "manufacturer", *c.manufacturer + "\n");
    if (c.product) test::WriteBytes(sys.dir / "1-4" / "product", *c.product + "\n");
    sys.Interface("1-4:1.0", "00", "tty/ttyACM2");
    auto registry =
        platform::MakeSysfsDeviceRegistry(platform::PortTable::PosixDefault(), sys.dir.path);
    EXPECT_EQ(registry->FriendlyName("1-4:1.0"), c.name);

    test::LinkFixture f({1, 3});
    std::vector<std::string> instances;
    EXPECT_TRUE(FindDevicePort(true, *f.link, *registry, instances));
    EXPECT_EQ(f.link->PortNumber, 3);
    EXPECT_TRUE(f.Line(3).is_open);
  }
}

// The serial number and the socket's name come from the folders udev and the kernel keep, without
// a port being opened: the socket is the by-path link whose target is the interface's tty.
TEST(SysfsDeviceRegistry, DetailsNameTheSerialNumberPortAndSocket) {
  FakeSysfs sys;
  sys.Device("1-2", "04d9", "8008", "Holtek", "");
  test::WriteBytes(sys.dir / "1-2" / "serial", "HT0042\n");
  sys.Interface("1-2:1.0", "00", "tty/ttyACM2");
  sys.Device("1-3", "04d9", "8008", "Holtek", "");  // no serial number
  sys.Interface("1-3:1.0", "00", "tty/ttyACM3");
  sys.Device("1-4", "04d9", "8008", "Holtek", "");  // a tty outside the table, no link
  sys.Interface("1-4:1.0", "00", "tty/ttyACM40");
  sys.Device("2-1", "0403", "6001", "FTDI", "");
  sys.Interface("2-1:1.0", "00", "ttyUSB0");

  test::TempDir by_path;
  const std::string acm2 = "pci-0000:00:14.0-usb-0:2:1.0";
  fs::create_symlink("../../ttyACM2", by_path / acm2);
  fs::create_symlink("../../ttyACM2", by_path / "pci-0000:00:14.0-usbv2-0:2:1.0");
  fs::create_symlink("../../ttyACM3", by_path / "pci-0000:00:14.0-usb-0:3:1.0");
  fs::create_symlink("../../ttyACM23", by_path / "pci-0000:00:14.0-usb-0:9:1.0");
  fs::create_symlink("../../ttyUSB0", by_path / "pci-0000:00:14.0-usb-0:1:1.0-port0");

  auto registry = platform::MakeSysfsDeviceRegistry(platform::PortTable::PosixDefault(),
                                                    sys.dir.path, by_path.path);
  struct Case {
    std::string instance, port_name, serial_number, socket;
  };
  const Case cases[] = {
      {"1-2:1.0", "COM3", "HT0042", (by_path / acm2).string()},
      {"1-3:1.0", "COM4", "", (by_path / "pci-0000:00:14.0-usb-0:3:1.0").string()},
      {"1-4:1.0", "", "", ""},
      {"2-1:1.0", "", "", ""},  // another device: no entry of ours
      {"1-9:1.0", "", "", ""},  // gone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.instance);
    platform::InstanceDetails d = registry->Details(c.instance);
    EXPECT_EQ(d.port_name, c.port_name);
    EXPECT_EQ(d.serial_number, c.serial_number);
    EXPECT_EQ(d.socket, c.socket);
  }
}

TEST(SysfsDeviceRegistry, NoUsbFolderListsNothing) {
  test::TempDir dir;
  auto registry =
      platform::MakeSysfsDeviceRegistry(platform::PortTable::PosixDefault(), dir / "missing");
  EXPECT_TRUE(registry->InstanceNames().empty());
}

}  // namespace
}  // namespace qv
