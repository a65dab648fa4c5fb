#include <gtest/gtest.h>

#include <string>

#include "platform/win32/long_path.h"
#include "platform/win32/windows_api.h"

namespace qv::platform::win32 {
namespace {

TEST(Win32LongPath, OnlyPathsOfMaxPathOrMoreGetTheExtendedPrefix) {
  const std::wstring folder(120, L'п');
  const std::wstring long_tail = folder + L"\\" + folder + L"\\" + L"настройки ✓.prmz";
  struct Case {
    const char* what;
    std::wstring path;
    std::wstring system_path;
  };
  const Case cases[] = {
      {"short, as it stands", L"C:\\Прошивки\\a.rom", L"C:\\Прошивки\\a.rom"},
      {"short and relative, as it stands", L"a.rom", L"a.rom"},
      {"long drive path", L"C:\\" + long_tail, L"\\\\?\\C:\\" + long_tail},
      {"long, with forward slashes and dots resolved",
       L"C:/x/../" + folder + L"/./" + folder + L"/настройки ✓.prmz", L"\\\\?\\C:\\" + long_tail},
      {"long network path", L"\\\\server\\share\\" + long_tail,
       L"\\\\?\\UNC\\server\\share\\" + long_tail},
      {"prefixed already", L"\\\\?\\C:\\" + long_tail, L"\\\\?\\C:\\" + long_tail},
      {"a device", L"\\\\.\\COM5", L"\\\\.\\COM5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SystemPath(std::filesystem::path(c.path)), c.system_path) << c.what;
  }
}

TEST(Win32LongPath, LongRelativePathsAreMadeFullFromTheCurrentFolder) {
  wchar_t current[MAX_PATH];
  DWORD n = ::GetCurrentDirectoryW(MAX_PATH, current);
  ASSERT_GT(n, 0u);
  std::wstring base(current, n);
  if (base.back() != L'\\') base += L'\\';
  const std::wstring relative = std::wstring(150, L'a') + L"\\" + std::wstring(150, L'b') + L".rom";
  EXPECT_EQ(SystemPath(std::filesystem::path(relative)), L"\\\\?\\" + base + relative);
}

}  // namespace
}  // namespace qv::platform::win32
