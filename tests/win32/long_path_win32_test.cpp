/*
 * Checks how paths are handed to the wide Win32 file calls: SystemPath adds the extended "\\?\"
 * prefix (or "\\?\UNC\") once a full path reaches MAX_PATH, and leaves shorter, device and
 * already-prefixed paths as they stand. WithoutLongPathPrefix undoes that prefix. The last test
 * runs the platform's folder, ini, output-file and listing calls in a folder deeper than MAX_PATH,
 * then clears the folder with raw Win32 calls.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/ini_file.h"
#include "platform/output_file.h"
#include "platform/process.h"
#include "platform/win32/long_path.h"
#include "platform/win32/windows_api.h"

namespace qv::platform::win32 {
namespace {

TEST(Win32LongPath, OnlyPathsOfMaxPathOrMoreGetTheExtendedPrefix) {
  // Cyrillic letters are one UTF-16 unit each, so long_tail is 120 + 1 + 120 + 1 + 16 = 258 units,
  // and "C:\" plus it makes 261, past MAX_PATH (260).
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

TEST(Win32LongPath, ThePrefixComesOffForTheCallsThatTakeNone) {
  const std::wstring tail = std::wstring(150, L'п') + L"\\" + std::wstring(150, L'q');
  // The tail is 150 + 1 + 150 = 301 units, so both inputs are real long paths.
  EXPECT_EQ(WithoutLongPathPrefix(L"\\\\?\\C:\\" + tail), L"C:\\" + tail);
  EXPECT_EQ(WithoutLongPathPrefix(L"\\\\?\\UNC\\server\\share\\" + tail),
            L"\\\\server\\share\\" + tail);
  EXPECT_EQ(WithoutLongPathPrefix(L"C:\\a"), L"C:\\a");
  EXPECT_EQ(WithoutLongPathPrefix(L"\\\\.\\COM5"), L"\\\\.\\COM5");
}

TEST(Win32LongPath, LongRelativePathsAreMadeFullFromTheCurrentFolder) {
  wchar_t current[MAX_PATH];
  DWORD n = ::GetCurrentDirectoryW(MAX_PATH, current);
  ASSERT_GT(n, 0u);
  std::wstring base(current, n);
  // A drive root such as "C:\" already ends in a backslash while other folders do not, so one is
  // added only when it is missing.
  if (base.back() != L'\\') base += L'\\';
  const std::wstring relative = std::wstring(150, L'a') + L"\\" + std::wstring(150, L'b') + L".rom";
  // The relative part alone is 305 units, so the prefixed full path is expected even from a short
  // current folder.
  EXPECT_EQ(SystemPath(std::filesystem::path(relative)), L"\\\\?\\" + base + relative);
}

// A program unpacked deep in a user's folders: its folder, its ini file and its trace files are
// reached at a depth that the plain file functions refuse on Windows.
TEST(Win32LongPath, TheProgramsFilesWorkInAFolderDeeperThanMaxPath) {
  // The process id keeps concurrent runs from sharing the same folder tree.
  const std::filesystem::path base = std::filesystem::temp_directory_path() /
                                     (L"qv-deep-" + std::to_wstring(::GetCurrentProcessId()));
  const std::filesystem::path deep =
      base / std::wstring(120, L'п') / std::wstring(120, L'q') / L"Программа №1 ✓";
  ASSERT_GE(deep.wstring().size(), static_cast<size_t>(MAX_PATH));
  // The call returns nothing truthy when it succeeds, which the test takes as "no error".
  ASSERT_FALSE(CreateFolders(deep));
  EXPECT_TRUE(PathExists(deep));

  const std::filesystem::path ini_path = deep / L"quorvane.ini";
  {
    TIniFile ini(ini_path);
    ini.WriteString("Common", "TraceFolder", "traces");
    ini.WriteInteger("RS232", "Port", 40);
  }
  TIniFile again(ini_path);
  EXPECT_EQ(again.ReadString("Common", "TraceFolder", ""), "traces");
  EXPECT_EQ(again.ReadInteger("RS232", "Port", 0), 40);

  std::error_code ec;
  auto trace = CreateOutputFile(deep / L"a.trace", CreateMode::kNew, ec);
  ASSERT_TRUE(trace) << ec.message();
  EXPECT_FALSE(trace->Write("quorvane-trace 1\n"));
  trace.reset();
  // kNew refuses an existing file instead of truncating it, reporting ERROR_FILE_EXISTS through
  // ec.
  EXPECT_FALSE(CreateOutputFile(deep / L"a.trace", CreateMode::kNew, ec)) << "never replaced";
  EXPECT_EQ(ec.value(), ERROR_FILE_EXISTS);

  wchar_t before[MAX_PATH];
  DWORD n = ::GetCurrentDirectoryW(MAX_PATH, before);
  ASSERT_GT(n, 0u);
  EXPECT_FALSE(EnterFolder(deep)) << "the folder is entered, by its short name where need be";
  // A bare name resolves against the current folder, so this read proves EnterFolder really moved
  // there.
  TIniFile relative(L"quorvane.ini");
  EXPECT_EQ(relative.ReadInteger("RS232", "Port", 0), 40) << "the current folder is the deep one";
  ::SetCurrentDirectoryW(before);

  // The folder of safety copies is listed and trimmed there too.
  EXPECT_TRUE(IsFolder(deep));
  std::error_code listed;
  // The two files are the ini and the trace written above.
  EXPECT_EQ(FilesInFolder(deep, listed).size(), 2u) << listed.message();
  EXPECT_FALSE(RemoveFile(deep / L"a.trace"));
  EXPECT_FALSE(PathExists(deep / L"a.trace"));

  // Cleanup uses the raw Win32 calls through SystemPath, which the deep path needs.
  for (const auto& file : {ini_path, deep / L"a.trace"})
    ::DeleteFileW(SystemPath(file).c_str());
  // Folders go deepest first because RemoveDirectoryW removes only empty folders; stopping at
  // base's parent removes base too.
  for (std::filesystem::path folder = deep; folder != base.parent_path();
       folder = folder.parent_path())
    ::RemoveDirectoryW(SystemPath(folder).c_str());
}

}  // namespace
}  // namespace qv::platform::win32
