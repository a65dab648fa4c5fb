// Where the Windows programs keep their files, from the system's own answers: the access check
// on the program's folder and the known folders of the user.

#include "platform/win32/windows_api.h"

#include <aclapi.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/app_folders.h"
#include "platform/win32/app_folders_win32.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// A folder of the test's own under the temporary folder, with a Cyrillic name; removed at the
// end, its access list given back first.
struct TestFolder {
  TestFolder() {
    path = fs::temp_directory_path() / (L"qv-папка-" + std::to_wstring(::GetCurrentProcessId()));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TestFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::vector<std::wstring> Entries() const {
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(path))
      names.push_back(entry.path().filename().wstring());
    return names;
  }
  fs::path path;
};

// Denies this user the right to add files and folders to the folder, as an administrator's
// access list on Program Files does for a user; the returned object takes the denial back.
struct Denial {
  explicit Denial(const fs::path& folder) : folder_(folder.wstring()) {
    HANDLE token = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_.resize(size);
    ::GetTokenInformation(token, TokenUser, user_.data(), size, &size);
    ::CloseHandle(token);
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;

    EXPLICIT_ACCESSW deny{};
    deny.grfAccessPermissions = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;
    deny.grfAccessMode = DENY_ACCESS;
    deny.grfInheritance = NO_INHERITANCE;
    deny.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    deny.Trustee.TrusteeType = TRUSTEE_IS_USER;
    deny.Trustee.ptstrName = static_cast<LPWSTR>(sid);
    PACL old_acl = nullptr;
    ::GetNamedSecurityInfoW(folder_.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &old_acl, nullptr, &old_descriptor_);
    PACL acl = nullptr;
    ok = ::SetEntriesInAclW(1, &deny, old_acl, &acl) == ERROR_SUCCESS &&
         ::SetNamedSecurityInfoW(folder_.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                 nullptr, acl, nullptr) == ERROR_SUCCESS;
    ::LocalFree(acl);
    old_acl_ = old_acl;
  }
  ~Denial() {
    ::SetNamedSecurityInfoW(folder_.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, old_acl_, nullptr);
    ::LocalFree(old_descriptor_);
  }
  bool ok = false;

 private:
  std::wstring folder_;
  std::vector<BYTE> user_;
  PSECURITY_DESCRIPTOR old_descriptor_ = nullptr;
  PACL old_acl_ = nullptr;
};

fs::path KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  EXPECT_TRUE(SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)));
  fs::path folder = path ? path : L"";
  ::CoTaskMemFree(path);
  return folder;
}

const fs::path kIni = L"quorvane.ini";

TEST(Win32AppFolders, AFolderTheUserMayWriteKeepsEverythingBesideTheProgram) {
  TestFolder folder;
  EXPECT_TRUE(CanCreateFilesIn(folder.path));
  AppFolders folders = AppFoldersFor(folder.path / L"quorvane.exe", kIni);
  EXPECT_EQ(folders.settings, folder.path);
  EXPECT_EQ(folders.documents, folder.path);
  EXPECT_EQ(folders.safety_copies, folder.path / L"safety-copies");
  EXPECT_TRUE(folder.Entries().empty()) << "nothing is created to find it out";
  EXPECT_FALSE(CanCreateFilesIn(folder.path / L"нет такой"));
}

TEST(Win32AppFolders, AFolderTheUserMayNotWriteUsesTheUsersKnownFolders) {
  TestFolder folder;
  Denial denial(folder.path);
  ASSERT_TRUE(denial.ok);
  EXPECT_FALSE(CanCreateFilesIn(folder.path));
  AppFolders folders = AppFoldersFor(folder.path / L"quorvane.exe", kIni);
  fs::path documents = KnownFolder(FOLDERID_Documents) / L"Quorvane";
  EXPECT_EQ(folders.settings, KnownFolder(FOLDERID_RoamingAppData) / L"Quorvane");
  EXPECT_EQ(folders.documents, documents);
  EXPECT_EQ(folders.safety_copies, documents / L"safety-copies");
  EXPECT_TRUE(folder.Entries().empty());
}

TEST(Win32AppFolders, AnIniFileBesideTheProgramKeepsEverythingThere) {
  TestFolder folder;
  { std::ofstream(folder.path / kIni) << "[Common]\r\n"; }
  Denial denial(folder.path);
  ASSERT_TRUE(denial.ok);
  EXPECT_EQ(AppFoldersFor(folder.path / L"quorvane.exe", kIni).settings, folder.path);
  EXPECT_EQ(AppFoldersFor(folder.path / L"quorvane-cli.exe", kIni).documents, folder.path);
}

}  // namespace
}  // namespace qv::platform
