#include <algorithm>

#include "platform/append_file.h"
#include "platform/win32/long_path.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/windows_api.h"

namespace qv::platform {
namespace {

// A handle with FILE_APPEND_DATA and no FILE_WRITE_DATA writes only at the end of the file, and
// the system moves to the end and writes in one step: other processes' writes to the same file
// come before or after each WriteFile, never inside it.
class Win32AppendFile final : public AppendFile {
 public:
  explicit Win32AppendFile(HANDLE file) : file_(file) {}
  ~Win32AppendFile() override { ::CloseHandle(file_); }
  Win32AppendFile(const Win32AppendFile&) = delete;
  Win32AppendFile& operator=(const Win32AppendFile&) = delete;

  std::error_code Append(std::string_view bytes) override {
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

 private:
  HANDLE file_;
};

}  // namespace

std::unique_ptr<AppendFile> OpenAppendFile(const std::filesystem::path& path, std::error_code& ec) {
  // Other programs may read, append to, rename or remove the file while it is open here.
  HANDLE file = ::CreateFileW(win32::SystemPath(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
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
