#include <string>

#include "platform/process.h"
#include "platform/win32/long_path.h"
#include "platform/win32/text_win32.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/windows_api.h"

namespace qv::platform {
namespace {

// A named mutex held for the life of the process; the system drops it when the process ends,
// however it ends.
class MutexLock final : public InstanceLock {
 public:
  explicit MutexLock(HANDLE mutex) : mutex_(mutex) {}
  ~MutexLock() override { ::CloseHandle(mutex_); }

 private:
  HANDLE mutex_;
};

}  // namespace

std::filesystem::path ExecutablePath() {
  // GetModuleFileNameW cuts the path to the buffer without saying how long it is: grow the
  // buffer until the whole path fits.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::unique_ptr<InstanceLock> AcquireInstanceLock(const std::string& executable_file_name) {
  std::wstring name = win32::Utf8ToWide(executable_file_name);
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) return nullptr;
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(mutex);
    return nullptr;
  }
  return std::make_unique<MutexLock>(mutex);
}

std::error_code EnterFolder(const std::filesystem::path& folder) {
  if (::SetCurrentDirectoryW(folder.wstring().c_str())) return {};
  std::error_code ec = win32::LastErrorCode();
  // A folder too deep for a current folder: its short name may be short enough. The short name
  // comes with the long-path prefix, which a current folder must not carry.
  std::wstring long_form = win32::SystemPath(folder);
  DWORD n = ::GetShortPathNameW(long_form.c_str(), nullptr, 0);
  if (n == 0) return ec;
  std::wstring short_form(n, L'\0');
  n = ::GetShortPathNameW(long_form.c_str(), short_form.data(), n);
  if (n == 0 || n >= short_form.size()) return ec;
  short_form.resize(n);
  short_form = win32::WithoutLongPathPrefix(short_form);
  if (short_form.size() >= MAX_PATH - 1 || !::SetCurrentDirectoryW(short_form.c_str())) return ec;
  return {};
}

}  // namespace qv::platform
