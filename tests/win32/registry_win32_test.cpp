// The registry search on a key tree of the test's own under HKEY_CURRENT_USER, laid out as
// Windows lays out the device's USB instances.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/exception.h"
#include "platform/win32/registry_win32.h"

namespace qv::platform::win32 {
namespace {

// Each process works under its own key, HKEY_CURRENT_USER\Software\QuorvaneTests\<pid>\Device.
// SetUp only names the Device key and does not create it. TearDown deletes the whole <pid> tree,
// so every instance a test added goes with it.
class Win32Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    key = "Software\\QuorvaneTests\\" + std::to_string(::GetCurrentProcessId()) + "\\Device";
  }
  void TearDown() override {
    ::RegDeleteTreeA(
        HKEY_CURRENT_USER,
        ("Software\\QuorvaneTests\\" + std::to_string(::GetCurrentProcessId())).c_str());
  }

  void AddInstance(const std::string& name) {
    HKEY h;
    // RegCreateKeyExA also creates the missing parent keys, Device included. An ASSERT here ends
    // only this helper, not the test.
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, (key + "\\" + name).c_str(), 0, nullptr, 0,
                                KEY_WRITE, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    ::RegCloseKey(h);
  }
  void SetValue(const std::string& instance, DWORD type, const void* data, DWORD size) {
    AddInstance(instance);
    // The bytes are written exactly as given, so a test can store a wrong type or leave the
    // terminator out.
    ASSERT_EQ(::RegSetKeyValueA(HKEY_CURRENT_USER, (key + "\\" + instance).c_str(), "FriendlyName",
                                type, data, size),
              ERROR_SUCCESS);
  }
  void SetText(const std::string& instance, const std::string& text, DWORD type = REG_SZ) {
    // The size counts the terminating zero, as a normal REG_SZ value stores it.
    SetValue(instance, type, text.c_str(), static_cast<DWORD>(text.size() + 1));
  }

  std::string key;
};

TEST_F(Win32Registry, MissingDeviceKeyListsNoInstance) {
  // No instance was added, so the Device key does not exist at all.
  RegistryDeviceRegistry registry(HKEY_CURRENT_USER, key);
  EXPECT_TRUE(registry.InstanceNames().empty());
  EXPECT_EQ(registry.FriendlyName("6&1a2b3c&0&0000"), std::nullopt);
}

TEST_F(Win32Registry, ListsEveryInstanceAndReadsItsFriendlyName) {
  // A 200-character key name checks that enumeration does not cut long instance names.
  const std::string long_name(200, 'x');
  SetText("6&1a2b3c&0&0000", "Holtek USB Virtual COM (COM3)");
  SetText("6&1a2b3c&0&0001", "Holtek USB Virtual COM (COM5)", REG_EXPAND_SZ);
  SetText(long_name, "Holtek (COM12)");
  RegistryDeviceRegistry registry(HKEY_CURRENT_USER, key);
  std::vector<std::string> names = registry.InstanceNames();
  // The names are sorted because the test does not rely on enumeration order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"6&1a2b3c&0&0000", "6&1a2b3c&0&0001", long_name}));
  EXPECT_EQ(registry.FriendlyName("6&1a2b3c&0&0000"), "Holtek USB Virtual COM (COM3)");
  EXPECT_EQ(registry.FriendlyName("6&1a2b3c&0&0001"), "Holtek USB Virtual COM (COM5)");
  EXPECT_EQ(registry.FriendlyName(long_name), "Holtek (COM12)");
}

// A driver's name in the system's language reaches the program as UTF-8 whatever the ANSI code
// page; read through the ANSI API it came back as question marks or as CP1251 bytes.
TEST_F(Win32Registry, FriendlyNameOutsideTheAnsiCodePageReadsAsUtf8) {
  const std::wstring name = L"Holtek Последовательный порт №✓ (COM7)";
  // Widening byte by byte is enough because key holds only ASCII.
  const std::wstring instance_key = std::wstring(key.begin(), key.end()) + L"\\ru";
  AddInstance("ru");
  ASSERT_EQ(
      ::RegSetKeyValueW(HKEY_CURRENT_USER, instance_key.c_str(), L"FriendlyName", REG_SZ,
                        name.c_str(), static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t))),
      ERROR_SUCCESS);
  RegistryDeviceRegistry registry(HKEY_CURRENT_USER, key);
  EXPECT_EQ(registry.FriendlyName("ru"), "Holtek Последовательный порт №✓ (COM7)");
}

TEST_F(Win32Registry, MissingValueOrInstanceReadsAsNothing) {
  AddInstance("no-name");
  RegistryDeviceRegistry registry(HKEY_CURRENT_USER, key);
  EXPECT_EQ(registry.FriendlyName("no-name"), std::nullopt);
  EXPECT_EQ(registry.FriendlyName("not-there"), std::nullopt);
}

TEST_F(Win32Registry, TextStoredWithoutItsTerminatingZeroIsReadWhole) {
  const std::string text = "Holtek (COM4)";
  // The size is the text's length alone, so no zero is stored after it.
  SetValue("bare", REG_SZ, text.data(), static_cast<DWORD>(text.size()));
  RegistryDeviceRegistry registry(HKEY_CURRENT_USER, key);
  EXPECT_EQ(registry.FriendlyName("bare"), text);
}

TEST_F(Win32Registry, ValueThatIsNoTextRaises) {
  DWORD number = 5;
  SetValue("dword", REG_DWORD, &number, sizeof(number));
  RegistryDeviceRegistry registry(HKEY_CURRENT_USER, key);
  try {
    registry.FriendlyName("dword");
    // This line is reached only if FriendlyName returned instead of throwing.
    ADD_FAILURE() << "a REG_DWORD was taken as text";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Invalid data type for 'FriendlyName'");
    EXPECT_EQ(e.Code().value(), ERROR_INVALID_DATATYPE);
  }
}

}  // namespace
}  // namespace qv::platform::win32
