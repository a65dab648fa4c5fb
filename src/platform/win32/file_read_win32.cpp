/*
 * Reads a whole file into memory in one call; while it is open only other readers may share it, so
 * opens for writing by others fail.
 */
#include <algorithm>

#include "platform/file_read.h"
#include "platform/win32/long_path.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/windows_api.h"

namespace qv::platform {

std::vector<uint8_t> ReadFileContents(const std::filesystem::path& path, std::error_code& ec) {
  ec.clear();
  HANDLE file = ::CreateFileW(win32::SystemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    ec = win32::LastErrorCode();
    return {};
  }
  std::vector<uint8_t> bytes;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file, &size)) {
    ec = win32::LastErrorCode();
  } else {
    // The size is taken once, so bytes added while reading are not read; chunks of at most 1 MiB
    // keep each count within a DWORD.
    bytes.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < bytes.size()) {
      DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
      DWORD got = 0;
      if (!::ReadFile(file, bytes.data() + done, chunk, &got, nullptr)) {
        ec = win32::LastErrorCode();
        break;
      }
      // The file shrank while it was read: what it holds now is what there is.
      if (got == 0) break;
      done += got;
    }
    bytes.resize(done);
  }
  ::CloseHandle(file);
  // A failed read returns nothing rather than the part already read.
  if (ec) bytes.clear();
  return bytes;
}

}  // namespace qv::platform
