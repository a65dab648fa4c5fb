// The driver information file of the zip, read by the system's own INF parser (SetupAPI): it
// binds the Ports class to our interface's hardware id on both architectures, and the device name
// it gives makes a friendly name that the device search reads as the port.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/win32/text_win32.h"
#include "platform/win32/windows_api.h"
#include "shell/friendly_name.h"

// After windows.h.
#include <setupapi.h>

namespace qv {
namespace {

using platform::win32::Utf8ToWide;
using platform::win32::WideToUtf8;

// Field `field` of the first line of `section` whose key is `key`; empty when there is none.
std::string Field(HINF inf, const wchar_t* section, const wchar_t* key, DWORD field) {
  INFCONTEXT line;
  if (!::SetupFindFirstLineW(inf, section, key, &line)) return {};
  wchar_t text[512] = {};
  if (!::SetupGetStringFieldW(&line, field, text, 512, nullptr)) return {};
  return WideToUtf8(text);
}

TEST(DriverInf, BindsTheSystemsSerialDriverToTheInterfaceUnderAHoltekName) {
  // The source tree's path, as the Windows program reaches it (wine's drive Z: is the root).
  std::string path = QV_DRIVER_INF;
  std::replace(path.begin(), path.end(), '/', '\\');
  HINF inf = ::SetupOpenInfFileW(Utf8ToWide(path).c_str(), nullptr, INF_STYLE_WIN4, nullptr);
  ASSERT_NE(inf, INVALID_HANDLE_VALUE) << path << ": error " << ::GetLastError();

  EXPECT_EQ(Field(inf, L"Version", L"Class", 1), "Ports");
  EXPECT_EQ(Field(inf, L"Version", L"ClassGuid", 1), "{4D36E978-E325-11CE-BFC1-08002BE10318}");
  const std::string models = Field(inf, L"Manufacturer", nullptr, 1);
  ASSERT_FALSE(models.empty());
  std::string device_name;
  for (const char* architecture : {".NTx86", ".NTamd64"}) {
    std::wstring section = Utf8ToWide(models + architecture);
    EXPECT_EQ(Field(inf, section.c_str(), nullptr, 2), "USB\\VID_04D9&PID_8008&MI_00")
        << architecture;
    std::wstring install = Utf8ToWide(Field(inf, section.c_str(), nullptr, 1) + ".NT.Services");
    EXPECT_EQ(Field(inf, install.c_str(), L"AddService", 1), "usbser") << architecture;
    // The name of a model line is its key, with the strings substituted.
    INFCONTEXT line;
    ASSERT_TRUE(::SetupFindFirstLineW(inf, section.c_str(), nullptr, &line));
    wchar_t key[256] = {};
    ASSERT_TRUE(::SetupGetStringFieldW(&line, 0, key, 256, nullptr));
    device_name = WideToUtf8(key);
  }
  ::SetupCloseInfFile(inf);

  // Windows names the port "<device name> (COMn)": the search must read n from it.
  EXPECT_EQ(PortOfFriendlyName(device_name + " (COM5)"), 5) << device_name;
  EXPECT_EQ(PortOfFriendlyName(device_name + " (COM40)"), 40) << device_name;
}

}  // namespace
}  // namespace qv
