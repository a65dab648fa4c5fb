/*
 * Lists the plain files of one folder with their sizes and last-write times in local time. Each
 * time carries the UTC offset in force at that moment, worked out from the difference between its
 * local and UTC readings.
 */
#include "platform/folder_listing.h"
#include "platform/win32/long_path.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/windows_api.h"

namespace qv::platform {
namespace {

// A time that cannot be converted comes back as a default ZonedTime. Milliseconds are dropped.
ZonedTime LocalTimeOf(const FILETIME& written) {
  SYSTEMTIME utc{}, local{};
  ZonedTime t;
  if (!::FileTimeToSystemTime(&written, &utc) ||
      !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    return t;
  }
  t = {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond, 0};
  // The offset in force at that moment: the local time less the UTC one, in minutes.
  const auto minutes = [](const SYSTEMTIME& s) {
    FILETIME f{};
    ::SystemTimeToFileTime(&s, &f);
    // FILETIME counts 100 ns ticks, 600,000,000 to a minute; local 14:30 against UTC 12:30 gives
    // 120.
    return static_cast<int64_t>((uint64_t{f.dwHighDateTime} << 32 | f.dwLowDateTime) / 600000000);
  };
  t.utc_offset_minutes = static_cast<int>(minutes(local) - minutes(utc));
  return t;
}

}  // namespace

std::vector<ListedFile> ListFolder(const std::filesystem::path& folder, std::error_code& ec) {
  std::vector<ListedFile> listed;
  ec.clear();
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW(win32::SystemPath(folder / L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    ec = win32::LastErrorCode();
    return listed;
  }
  do {
    // Folders and reparse points are skipped, so links to folders and files are not listed either.
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
      continue;
    listed.push_back({folder / found.cFileName,
                      uint64_t{found.nFileSizeHigh} << 32 | found.nFileSizeLow,
                      LocalTimeOf(found.ftLastWriteTime)});
  } while (::FindNextFileW(search, &found));
  // An error that ends the search early is reported, and the files found until then are still
  // returned.
  if (::GetLastError() != ERROR_NO_MORE_FILES) ec = win32::LastErrorCode();
  ::FindClose(search);
  return listed;
}

}  // namespace qv::platform
