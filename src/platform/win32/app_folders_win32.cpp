#include "platform/win32/app_folders_win32.h"
#include "platform/win32/windows_api.h"

#include <aclapi.h>
#include <shlobj.h>

#include <memory>

#include "platform/app_folders.h"
#include "platform/win32/long_path.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// The folder of the program's own under %APPDATA% and Documents.
constexpr const wchar_t* kProgramFolderName = L"Quorvane";

struct HandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

struct LocalFreer {
  void operator()(void* memory) const { ::LocalFree(memory); }
};

// The folder opened for reading its security descriptor and its volume's flags only: opening
// asks for no right to change anything, and creates nothing.
UniqueHandle OpenFolder(const fs::path& folder) {
  HANDLE handle = ::CreateFileW(win32::SystemPath(folder).c_str(), READ_CONTROL,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return UniqueHandle(handle);
}

bool OnReadOnlyVolume(HANDLE folder) {
  DWORD flags = 0;
  if (!::GetVolumeInformationByHandleW(folder, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) {
    return false;
  }
  return (flags & FILE_READ_ONLY_VOLUME) != 0;
}

// Whether the folder's access control list grants this user the rights to add files and folders
// to it, as the system itself would decide when the program tries (AccessCheck with the
// process's own token).
bool AccessAllowsAdding(HANDLE folder) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(
          folder, SE_FILE_OBJECT,
          OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
          nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  std::unique_ptr<void, LocalFreer> keep(descriptor);

  HANDLE process_token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &process_token)) {
    return false;
  }
  UniqueHandle process_token_owner(process_token);
  // AccessCheck wants an impersonation token.
  HANDLE token = nullptr;
  if (!::DuplicateToken(process_token, SecurityImpersonation, &token)) return false;
  UniqueHandle token_owner(token);

  GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                          FILE_ALL_ACCESS};
  DWORD wanted = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;
  PRIVILEGE_SET privileges{};
  DWORD privileges_size = sizeof privileges;
  DWORD granted = 0;
  BOOL allowed = FALSE;
  if (!::AccessCheck(descriptor, token, wanted, &mapping, &privileges, &privileges_size, &granted,
                     &allowed)) {
    return false;
  }
  return allowed != FALSE;
}

// A folder that the system's known-folder lookup names for this user; empty when it names none.
fs::path KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  HRESULT result = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
  fs::path folder = SUCCEEDED(result) && path ? fs::path(path) : fs::path();
  ::CoTaskMemFree(path);
  return folder;
}

bool IsFile(const fs::path& path) {
  DWORD attributes = ::GetFileAttributesW(win32::SystemPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool CanCreateFilesIn(const fs::path& folder) {
  UniqueHandle handle = OpenFolder(folder);
  if (!handle) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle.get(), &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return false;
  }
  return !OnReadOnlyVolume(handle.get()) && AccessAllowsAdding(handle.get());
}

AppFolders AppFoldersFor(const fs::path& executable, const fs::path& ini_name) {
  fs::path folder = executable.parent_path();
  ProgramPlace place{folder, IsFile(folder / ini_name), CanCreateFilesIn(folder), {}};
  if (KeepsFilesBeside(place)) return FoldersBeside(folder);
  fs::path app_data = KnownFolder(FOLDERID_RoamingAppData);
  fs::path documents = KnownFolder(FOLDERID_Documents);
  // Without a profile's folders there is nowhere better than beside the program.
  if (app_data.empty() || documents.empty()) return FoldersBeside(folder);
  documents /= kProgramFolderName;
  return {app_data / kProgramFolderName, documents, documents / kSafetyCopiesFolderName};
}

}  // namespace qv::platform
