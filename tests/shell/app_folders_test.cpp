/*
 * Checks how AppFoldersFor picks the settings, documents and safety-copies folders for an
 * executable. The inputs are whether its folder can be written, whether the named ini file sits
 * beside it, whether it lies under the user's own prefix, and the user's XDG settings. It also
 * covers the helpers behind that choice: DocumentsFolderIn reading user-dirs.dirs text,
 * CanCreateFilesIn, and the ini path TMIniFile uses. Each case builds a fresh UserHome, whose
 * ScopedEnv members set HOME and the XDG variables so the host's own values never reach the code.
 * Several checks also confirm that deciding creates nothing on disk.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/app_folders.h"
#include "platform/posix/app_folders_posix.h"
#include "shell/mini_file.h"
#include "support/scoped_env.h"
#include "temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using platform::AppFoldersFor;

// How a case sets XDG_CONFIG_HOME.
enum class ConfigHome { kUnset, kEmpty, kRelative, kAbsolute };

// A user's home folder in a temporary folder, set as HOME for the test, with XDG_CONFIG_HOME as
// the case wants it (kAbsolute: the folder "config" beside the home).
struct UserHome {
  // Members are built in declaration order, so dir and home already exist when config is computed,
  // and config exists when config_env reads it through ConfigHomeValue; moving config below
  // config_env would hand kAbsolute an empty path.
  explicit UserHome(ConfigHome config_home = ConfigHome::kUnset)
      : config(config_home == ConfigHome::kAbsolute ? dir / "config" : home / ".config"),
        config_env("XDG_CONFIG_HOME", ConfigHomeValue(config_home)) {
    // Only the home folder is made; the config folder is left absent so a case can check that
    // nothing was created in it.
    fs::create_directories(home);
  }
  std::optional<std::string> ConfigHomeValue(ConfigHome config_home) const {
    switch (config_home) {
      case ConfigHome::kUnset:
        return std::nullopt;
      case ConfigHome::kEmpty:
        return "";
      case ConfigHome::kRelative:
        return "config";
      case ConfigHome::kAbsolute:
        return config.string();
    }
    // Reached only for a value outside the enum; it keeps every path through the function
    // returning.
    return std::nullopt;
  }
  test::TempDir dir;
  fs::path home = dir / "home";
  fs::path config;  // where the program should look
  test::ScopedEnv home_env{"HOME", home.string()};
  test::ScopedEnv config_env;
  // Both are unset so that host values cannot move the documents folder or the safety copies; with
  // XDG_DATA_HOME unset the copies are expected under home/.local/share.
  test::ScopedEnv documents_env{"XDG_DOCUMENTS_DIR", std::nullopt};
  test::ScopedEnv data_env{"XDG_DATA_HOME", std::nullopt};
};

// Lists only the folder's direct entries, in directory iteration order, which is unspecified;
// callers compare it only when it is empty or holds one name.
std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

// The ini file name handed to AppFoldersFor; a file of this name beside the executable keeps
// everything in the program's folder.
const fs::path kIni = "quorvane.ini";

TEST(AppFolders, AProgramThatCanWriteItsFolderKeepsEverythingBesideIt) {
  test::TempDir program;
  UserHome user;
  platform::AppFolders folders = AppFoldersFor(program / "quorvane", kIni);
  EXPECT_EQ(folders.settings, program.path);
  EXPECT_EQ(folders.documents, program.path);
  EXPECT_EQ(folders.safety_copies, program / "safety-copies");
  // The writability check must not leave a probe file behind.
  EXPECT_TRUE(Entries(program.path).empty()) << "nothing is created to find it out";
}

// The facts gathered from the system, each deciding: a program in the user's own prefix is an
// installed one though it may write its folder, unless its ini file is beside it; a read-only
// folder is installed, unless its ini file is beside it.
TEST(AppFolders, TheIniFileAndTheUsersPrefixAreSeen) {
  UserHome user;
  fs::path bin = user.home / ".local" / "bin";
  fs::create_directories(bin);
  // ~/.local/bin is writable, yet without an ini file the program counts as installed and uses the
  // config folder.
  EXPECT_EQ(AppFoldersFor(bin / "quorvane", kIni).settings, user.config / "quorvane");
  test::WriteBytes(bin / "quorvane.ini", "[Common]\r\n");
  EXPECT_EQ(AppFoldersFor(bin / "quorvane", kIni).settings, bin);
  // Only the ini name decides, so a second executable in the same folder shares the settings.
  EXPECT_EQ(AppFoldersFor(bin / "quorvane-cli", kIni).settings, bin) << "the CLI reads it too";
  // The folder under the config home stays "quorvane" whatever the executable or ini name is.
  EXPECT_EQ(AppFoldersFor(bin / "other", "other.ini").settings, user.config / "quorvane")
      << "another program's ini file does not count";

  if (::geteuid() != 0) {  // root writes a folder whatever its mode says
    test::TempDir dir;
    // Read and search only, with no write, so the folder cannot be written.
    fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(AppFoldersFor(dir / "quorvane", kIni).settings, user.config / "quorvane");
    // Write is given back just long enough to place the ini file, then taken away again.
    fs::permissions(dir.path, fs::perms::owner_all);
    test::WriteBytes(dir / "quorvane.ini", "");
    fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(AppFoldersFor(dir / "quorvane", kIni).settings, dir.path);
    // Full mode is restored so the folder's contents can be removed afterwards.
    fs::permissions(dir.path, fs::perms::owner_all);
  }
}

TEST(AppFolders, AnInstalledProgramUsesTheUsersConfigAndDocumentsFolders) {
  struct Case {
    const char* name;
    fs::path executable;
    ConfigHome config_home;
    std::optional<std::string> user_dirs;  // the text of user-dirs.dirs in the config folder
    bool make_documents;                   // whether home/Документы exists
    std::string settings;                  // expected, under the temporary folder
    std::string documents;
  };
  // Only the documents entry matters; the desktop line checks that other keys are passed over.
  const char* named = "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n";
  // /usr/bin counts as a system folder even when the process could write it as root.
  const fs::path usr_bin = "/usr/bin/quorvane";
  const Case cases[] = {
      {"a system program folder, even for root", usr_bin, ConfigHome::kUnset, named, true,
       "home/.config/quorvane", "home/Документы"},
      {"XDG_CONFIG_HOME set", usr_bin, ConfigHome::kAbsolute, named, true, "config/quorvane",
       "home/Документы"},
      {"XDG_CONFIG_HOME empty", usr_bin, ConfigHome::kEmpty, named, true, "home/.config/quorvane",
       "home/Документы"},
      {"XDG_CONFIG_HOME relative, so invalid", usr_bin, ConfigHome::kRelative, named, true,
       "home/.config/quorvane", "home/Документы"},
      {"no user-dirs.dirs: the home folder", usr_bin, ConfigHome::kUnset, std::nullopt, true,
       "home/.config/quorvane", "home"},
      {"the documents folder named but missing: the home folder", usr_bin, ConfigHome::kUnset,
       named, false, "home/.config/quorvane", "home"},
  };
  // A fresh UserHome per case restores the environment and the temporary folder between cases.
  for (const auto& c : cases) {
    UserHome user(c.config_home);
    if (c.user_dirs) {
      // user-dirs.dirs is looked for in the config folder as resolved, so for kAbsolute it goes to
      // dir/config.
      fs::create_directories(user.config);
      test::WriteBytes(user.config / "user-dirs.dirs", *c.user_dirs);
    }
    if (c.make_documents) fs::create_directories(user.home / "Документы");

    platform::AppFolders folders = AppFoldersFor(c.executable, kIni);
    EXPECT_EQ(folders.settings, user.dir / c.settings) << c.name;
    EXPECT_EQ(folders.documents, user.dir / c.documents) << c.name;
    EXPECT_EQ(folders.safety_copies, user.home / ".local/share/quorvane/safety-copies") << c.name;
    // Resolving folders only computes paths; the program's own config folder appears once
    // TMIniFile writes into it.
    EXPECT_FALSE(fs::exists(user.config / "quorvane")) << c.name << ": nothing is created yet";
  }
}

TEST(AppFolders, AnInstalledProgramMakesItsIniFileAndItsFolderInTheUsersConfigFolder) {
  UserHome user;
  // PathFor only computes the path; the constructor below is what writes it.
  EXPECT_EQ(TMIniFile::PathFor("/usr/bin/quorvane"), user.config / "quorvane" / "quorvane.ini");
  { TMIniFile ini("/usr/bin/quorvane"); }
  // Constructing and destroying a TMIniFile creates the quorvane folder and leaves a file holding
  // exactly these bytes.
  EXPECT_EQ(test::ReadBytes(user.config / "quorvane" / "quorvane.ini"), " \r\n");
}

TEST(AppFolders, TheDocumentsFolderAsXdgUserDirReadsIt) {
  struct Case {
    const char* name;
    std::string text;
    // An empty expected string becomes an empty fs::path, which is what DocumentsFolderIn returns
    // when no line qualifies.
    std::string expected;  // "" for none
  };
  const Case cases[] = {
      {"under the home folder", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", "/h/Documents"},
      {"an absolute path", "XDG_DOCUMENTS_DIR=\"/srv/docs\"", "/srv/docs"},
      {"the home folder itself", "XDG_DOCUMENTS_DIR=\"$HOME\"", "/h"},
      {"shell escapes", "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"docs\\\" \\\\ \\$x\"",
       "/h/My \"docs\" \\ $x"},
      {"indented, CRLF", "  XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\r\n", "/h/Docs"},
      {"the last line wins", "XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"\n",
       "/h/B"},
      {"a comment", "# XDG_DOCUMENTS_DIR=\"$HOME/A\"\n", ""},
      {"another folder's key", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", ""},
      {"a relative path is not valid", "XDG_DOCUMENTS_DIR=\"Documents\"", ""},
      {"not quoted", "XDG_DOCUMENTS_DIR=$HOME/Documents", ""},
      {"an open quote", "XDG_DOCUMENTS_DIR=\"$HOME/Documents", ""},
      {"text after the quote", "XDG_DOCUMENTS_DIR=\"$HOME/A\"; rm -rf x", ""},
      {"nothing", "", ""},
  };
  for (const auto& c : cases) {
    // "/h" stands for the home folder that replaces $HOME; every rejected line yields the empty
    // path rather than an error.
    EXPECT_EQ(platform::DocumentsFolderIn(c.text, "/h"), fs::path(c.expected)) << c.name;
  }
}

TEST(AppFolders, AFolderIsWritableWhenThePermissionCheckSaysSo) {
  test::TempDir dir;
  EXPECT_TRUE(platform::CanCreateFilesIn(dir.path));
  // A missing folder is not writable.
  EXPECT_FALSE(platform::CanCreateFilesIn(dir / "missing"));
  test::WriteBytes(dir / "file", "");
  EXPECT_FALSE(platform::CanCreateFilesIn(dir / "file")) << "a file is no folder";
  if (::geteuid() != 0) {  // root writes a folder whatever its mode says
    fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(platform::CanCreateFilesIn(dir.path)) << "a read-only folder";
    // Write without search fails as well, so the check needs both permission bits.
    fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(platform::CanCreateFilesIn(dir.path)) << "a folder that cannot be searched";
    fs::permissions(dir.path, fs::perms::owner_all);
  }
  // A single entry, so the unspecified listing order cannot affect the comparison.
  EXPECT_EQ(Entries(dir.path), std::vector<std::string>{"file"}) << "nothing is created";
}

}  // namespace
}  // namespace qv
