#include <algorithm>

#include "platform/output_file.h"
#include "platform/win32/long_path.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/windows_api.h"

namespace qv::platform {
namespace {

// The appending writers' token: one byte far beyond any end a journal reaches, which every
// writer locks for the time of its write. Nothing is ever read or written there, so the lock
// stops no reader.
constexpr DWORD kTokenLow = 0xFFFFFFFE;
constexpr DWORD kTokenHigh = 0x7FFFFFFF;

class Win32OutputFile final : public OutputFile {
 public:
  Win32OutputFile(HANDLE file, bool shared_append) : file_(file), shared_append_(shared_append) {}
  ~Win32OutputFile() override { ::CloseHandle(file_); }
  Win32OutputFile(const Win32OutputFile&) = delete;
  Win32OutputFile& operator=(const Win32OutputFile&) = delete;

  // A handle with FILE_APPEND_DATA and no FILE_WRITE_DATA writes only at the end of the file, and
  // NTFS moves to the end and writes in one step. Not every file system that a handle can reach
  // does so (wine takes the size and then writes at it; a share's server may do the same), so
  // appending writers also take turns through a lock on their token, which every system keeps
  // per handle: other writers' pieces come before or after each write, never inside it.
  std::error_code Write(std::string_view bytes) override {
    if (!shared_append_) return WriteAll(bytes);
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

  HANDLE file_;
  bool shared_append_;
};

}  // namespace

std::unique_ptr<OutputFile> CreateOutputFile(const std::filesystem::path& path, CreateMode mode,
                                             std::error_code& ec) {
  ec.clear();
  bool append = mode == CreateMode::kAppend;
  // Others may read the file while it is written: support can look at a trace as it grows. An
  // appended file may also be appended to, renamed or removed by others meanwhile; its right to
  // read is there only for the lock, which a handle without it cannot take.
  DWORD access = append ? GENERIC_READ | FILE_APPEND_DATA : GENERIC_WRITE;
  DWORD share = append ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : FILE_SHARE_READ;
  DWORD disposition = append ? OPEN_ALWAYS : mode == CreateMode::kNew ? CREATE_NEW : CREATE_ALWAYS;
  HANDLE file = ::CreateFileW(win32::SystemPath(path).c_str(), access, share, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    ec = win32::LastErrorCode();
    return nullptr;
  }
  return std::make_unique<Win32OutputFile>(file, append);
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

bool IsFolder(const std::filesystem::path& path) {
  DWORD attributes = ::GetFileAttributesW(win32::SystemPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::vector<std::filesystem::path> FilesInFolder(const std::filesystem::path& folder,
                                                 std::error_code& ec) {
  std::vector<std::filesystem::path> files;
  ec.clear();
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW(win32::SystemPath(folder / L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // An empty folder still holds "." and "..", so a failure here is the folder's own.
    ec = win32::LastErrorCode();
    return files;
  }
  do {
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0)
      files.push_back(folder / found.cFileName);
  } while (::FindNextFileW(search, &found));
  if (::GetLastError() != ERROR_NO_MORE_FILES) ec = win32::LastErrorCode();
  ::FindClose(search);
  return files;
}

std::error_code RemoveFile(const std::filesystem::path& path) {
  if (!::DeleteFileW(win32::SystemPath(path).c_str())) return win32::LastErrorCode();
  return {};
}

}  // namespace qv::platform
