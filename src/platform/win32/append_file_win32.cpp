#include <algorithm>

#include "platform/append_file.h"
#include "platform/win32/long_path.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/windows_api.h"

namespace qv::platform {
namespace {

// The writers' token: one byte far beyond any end a journal reaches, which every writer locks for
// the time of its write. Nothing is ever read or written there, so the lock stops no reader.
constexpr DWORD kTokenLow = 0xFFFFFFFE;
constexpr DWORD kTokenHigh = 0x7FFFFFFF;

// A handle with FILE_APPEND_DATA and no FILE_WRITE_DATA writes only at the end of the file, and
// NTFS moves to the end and writes in one step. Not every file system that a handle can reach
// does so (wine takes the size and then writes at it; a share's server may do the same), so the
// writers also take turns through a lock on their token, which every system keeps per handle:
// other writers' records come before or after each WriteFile, never inside it.
class Win32AppendFile final : public AppendFile {
 public:
  explicit Win32AppendFile(HANDLE file) : file_(file) {}
  ~Win32AppendFile() override { ::CloseHandle(file_); }
  Win32AppendFile(const Win32AppendFile&) = delete;
  Win32AppendFile& operator=(const Win32AppendFile&) = delete;

  std::error_code Append(std::string_view bytes) override {
    OVERLAPPED token{};
    token.Offset = kTokenLow;
    token.OffsetHigh = kTokenHigh;
    if (!::LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &token)) {
      return win32::LastErrorCode();
    }
    std::error_code ec = WriteAll(bytes);
    ::UnlockFileEx(file_, 0, 1, 0, &token);
    return ec;
  }

 private:
  std::error_code WriteAll(std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
      DWORD written = 0;
      if (!::WriteFile(file_, bytes.data() + done, chunk, &written, nullptr)) {
        return win32::LastErrorCode();
      }
      if (written == 0) return std::make_error_code(std::errc::io_error);
      done += written;
    }
    return {};
  }

  HANDLE file_;
};

}  // namespace

std::unique_ptr<AppendFile> OpenAppendFile(const std::filesystem::path& path, std::error_code& ec) {
  // Other programs may read, append to, rename or remove the file while it is open here. The
  // right to read is there only for the lock, which a handle without it cannot take.
  HANDLE file = ::CreateFileW(win32::SystemPath(path).c_str(), GENERIC_READ | FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    ec = win32::LastErrorCode();
    return nullptr;
  }
  ec.clear();
  return std::make_unique<Win32AppendFile>(file);
}

}  // namespace qv::platform
