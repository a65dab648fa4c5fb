// The diagnosis' Windows facts from a key tree of the test's own under HKEY_CURRENT_USER, laid out
// as Windows lays out the device's USB instances: instances the configuration manager does not
// know are taken as their keys describe them.

#include "platform/win32/connection_facts_win32.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::platform::win32 {
namespace {

class Win32Facts : public ::testing::Test {
 protected:
  void SetUp() override {
    root = "Software\\QuorvaneTests\\" + std::to_string(::GetCurrentProcessId());
    keys.root = HKEY_CURRENT_USER;
    keys.interface_key = root + "\\Vid_04d9&Pid_8008&MI_00";
    keys.device_key = root + "\\Vid_04d9&Pid_8008";
    // Ids no configuration manager has a device node for.
    keys.interface_id = "USB\\VID_04D9&PID_8008&MI_00&QVTEST";
    keys.device_id = "USB\\VID_04D9&PID_8008&QVTEST";
  }
  void TearDown() override { ::RegDeleteTreeA(HKEY_CURRENT_USER, root.c_str()); }

  void Key(const std::string& path) {
    HKEY h;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                &h, nullptr),
              ERROR_SUCCESS);
    ::RegCloseKey(h);
  }
  void Text(const std::string& path, const char* name, const std::string& text) {
    Key(path);
    ASSERT_EQ(::RegSetKeyValueA(HKEY_CURRENT_USER, path.c_str(), name, REG_SZ, text.c_str(),
                                static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
  }
  void Flags(const std::string& path, DWORD flags) {
    Key(path);
    ASSERT_EQ(::RegSetKeyValueA(HKEY_CURRENT_USER, path.c_str(), "ConfigFlags", REG_DWORD, &flags,
                                sizeof flags),
              ERROR_SUCCESS);
  }

  std::string root;
  Win32FactKeys keys;
};

TEST_F(Win32Facts, TheInterfacesPortDriverAndProblemFromItsKeys) {
  const std::string at = keys.interface_key + "\\";
  Text(at + "6&1a&0&0000", "Service", "usbser");
  Text(at + "6&1a&0&0000\\Device Parameters", "PortName", "COM7");
  Flags(at + "6&1a&0&0001", 0x40);  // the installation failed: no driver
  Flags(at + "6&1a&0&0002", 0x01);  // disabled
  auto facts = MakeWin32ConnectionFacts(keys);
  EXPECT_TRUE(facts->IsWindows());
  std::vector<UsbDeviceFacts> devices = facts->UsbDevices();
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0].instance, "6&1a&0&0000");
  EXPECT_EQ(devices[0].port, "COM7");
  EXPECT_EQ(devices[0].driver, "usbser");
  EXPECT_EQ(devices[0].problem, 0);
  EXPECT_EQ(devices[1].port, "");
  EXPECT_EQ(devices[1].problem, 28);
  EXPECT_EQ(devices[1].problem_source, "registry");
  EXPECT_EQ(devices[2].problem, 22);
  for (const UsbDeviceFacts& device : devices)
    EXPECT_TRUE(device.serial_interface);
}

// A composite device whose driver failed never shows its interface: the device's own key says so.
TEST_F(Win32Facts, WithoutAnInterfaceTheDevicesOwnKeyIsLookedAt) {
  auto facts = MakeWin32ConnectionFacts(keys);
  EXPECT_TRUE(facts->UsbDevices().empty()) << "no keys: no device";
  Flags(keys.device_key + "\\5&2b&0&3", 0x40);
  std::vector<UsbDeviceFacts> devices = facts->UsbDevices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_FALSE(devices[0].serial_interface);
  EXPECT_EQ(devices[0].problem, 28);
}

TEST(Win32FactsPure, PortNamesAndConfigFlags) {
  EXPECT_EQ(PortKey("\\\\.\\com5"), "COM5");
  EXPECT_EQ(PortKey("\\\\?\\COM12"), "COM12");
  EXPECT_EQ(PortKey("Com3"), "COM3");
  EXPECT_EQ(ProblemOfConfigFlags(0), 0);
  EXPECT_EQ(ProblemOfConfigFlags(0x40), 28);
  EXPECT_EQ(ProblemOfConfigFlags(0x20), 18);
  EXPECT_EQ(ProblemOfConfigFlags(0x41), 22);
  auto facts = MakeWin32ConnectionFacts();
  EXPECT_TRUE(facts->SamePort("\\\\?\\COM5", "COM5"));
  EXPECT_FALSE(facts->SamePort("COM5", "COM15"));
  EXPECT_TRUE(facts->Holders("COM5").empty());
  EXPECT_TRUE(facts->Access("COM5").may_open);
}

}  // namespace
}  // namespace qv::platform::win32
