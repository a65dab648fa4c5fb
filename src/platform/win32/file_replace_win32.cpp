/*
 * Writes a file's new contents so that the target name holds either the old file or the complete
 * new one. The bytes go to a temporary file beside it, are flushed to disk, and only then is the
 * temporary moved onto the name. ReplaceFileContents overwrites, CreateFileContents refuses a name
 * that is taken, and CheckReplaceable tests whether such a temporary can be made.
 */
#include <algorithm>

#include "platform/file_replace.h"
#include "platform/win32/long_path.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/windows_api.h"

namespace qv::platform {

namespace {

// "notes.ini" gives "notes.ini.tmp"; CreateFileContents passes ".1234.tmp" for process 1234,
// giving "notes.ini.1234.tmp".
std::wstring TempPathOf(const std::filesystem::path& path, const std::wstring& suffix = L".tmp") {
  std::filesystem::path temp = path;
  temp += suffix;
  return win32::SystemPath(temp);
}

// Writes the bytes to a new file at temp, forces them to the disk, and moves the file to target
// with the flags given; the temporary file is removed on failure.
std::error_code WriteAndMove(const std::wstring& temp, const std::wstring& target,
                             const uint8_t* data, size_t size, DWORD move_flags) {
  // CREATE_ALWAYS overwrites a temporary left over from an earlier attempt; share mode 0 keeps
  // others out of it while it is written.
  HANDLE file = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return win32::LastErrorCode();
  std::error_code ec;
  size_t done = 0;
  while (!ec && done < size) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 20));
    DWORD written = 0;
    if (!::WriteFile(file, data + done, chunk, &written, nullptr) || written == 0) {
      ec = win32::LastErrorCode();
      break;
    }
    done += written;
  }
  // The flush comes before the move so that the renamed file never stands on disk with its bytes
  // still unwritten.
  if (!ec && !::FlushFileBuffers(file)) ec = win32::LastErrorCode();
  if (!::CloseHandle(file) && !ec) ec = win32::LastErrorCode();
  // Both "exists" codes become errc::file_exists, so callers of CreateFileContents can tell a
  // taken name from other failures.
  if (!ec && !::MoveFileExW(temp.c_str(), target.c_str(), move_flags)) {
    DWORD error = ::GetLastError();
    ec = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS
             ? std::make_error_code(std::errc::file_exists)
             : win32::LastErrorCode();
  }
  if (ec) ::DeleteFileW(temp.c_str());
  return ec;
}

}  // namespace

std::error_code ReplaceFileContents(const std::filesystem::path& path, const uint8_t* data,
                                    size_t size) {
  return WriteAndMove(TempPathOf(path), win32::SystemPath(path), data, size,
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

std::error_code CreateFileContents(const std::filesystem::path& path, const uint8_t* data,
                                   size_t size) {
  std::wstring target = win32::SystemPath(path);
  // A quick refusal without writing anything; a name taken after this check still makes the move
  // fail.
  if (::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return std::make_error_code(std::errc::file_exists);
  }
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
  std::wstring suffix = L"." + std::to_wstring(::GetCurrentProcessId()) + L".tmp";
  // The process id in the temporary's name keeps two processes creating the same file from writing
  // into one temporary.
  return WriteAndMove(TempPathOf(path, suffix), target, data, size, MOVEFILE_WRITE_THROUGH);
}

std::error_code CheckReplaceable(const std::filesystem::path& path) {
  std::wstring temp = TempPathOf(path);
  // Made new, it goes away with its handle.
  HANDLE file = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  // A temporary that already exists is opened instead of made; it is then left in place, since
  // only a new one is deleted on close.
  if (file == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS) {
    file = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) return win32::LastErrorCode();
  ::CloseHandle(file);
  return {};
}

}  // namespace qv::platform
