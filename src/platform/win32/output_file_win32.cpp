#include <algorithm>

#include "platform/output_file.h"
#include "platform/win32/long_path.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/windows_api.h"

namespace qv::platform {
namespace {

class Win32OutputFile final : public OutputFile {
 public:
  explicit Win32OutputFile(HANDLE file) : file_(file) {}
  ~Win32OutputFile() override { ::CloseHandle(file_); }
  Win32OutputFile(const Win32OutputFile&) = delete;
  Win32OutputFile& operator=(const Win32OutputFile&) = delete;

  std::error_code Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 20));
      DWORD written = 0;
      if (!::WriteFile(file_, bytes.data(), chunk, &written, nullptr)) {
        return win32::LastErrorCode();
      }
      if (written == 0) return win32::ErrorCodeOf(ERROR_WRITE_FAULT);
      bytes.remove_prefix(written);
    }
    return {};
  }

 private:
  HANDLE file_;
};

}  // namespace

std::unique_ptr<OutputFile> CreateOutputFile(const std::filesystem::path& path, CreateMode mode,
                                             std::error_code& ec) {
  ec.clear();
  // Others may read the file while it is written: support can look at a trace as it grows.
  HANDLE file = ::CreateFileW(win32::SystemPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                              nullptr, mode == CreateMode::kNew ? CREATE_NEW : CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    ec = win32::LastErrorCode();
    return nullptr;
  }
  return std::make_unique<Win32OutputFile>(file);
}

bool PathExists(const std::filesystem::path& path) {
  return ::GetFileAttributesW(win32::SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::error_code CreateFolders(const std::filesystem::path& folder) {
  if (folder.empty() || PathExists(folder)) return {};
  std::filesystem::path parent = folder.parent_path();
  if (parent != folder) {
    if (auto ec = CreateFolders(parent)) return ec;
  }
  if (!::CreateDirectoryW(win32::SystemPath(folder).c_str(), nullptr) &&
      ::GetLastError() != ERROR_ALREADY_EXISTS) {
    return win32::LastErrorCode();
  }
  return {};
}

}  // namespace qv::platform
