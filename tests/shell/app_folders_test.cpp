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
  explicit UserHome(ConfigHome config_home = ConfigHome::kUnset)
      : config(config_home == ConfigHome::kAbsolute ? dir / "config" : home / ".config"),
        config_env("XDG_CONFIG_HOME", ConfigHomeValue(config_home)) {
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
    return std::nullopt;
  }
  test::TempDir dir;
  fs::path home = dir / "home";
  fs::path config;  // where the program should look
  test::ScopedEnv home_env{"HOME", home.string()};
  test::ScopedEnv config_env;
  test::ScopedEnv documents_env{"XDG_DOCUMENTS_DIR", std::nullopt};
  test::ScopedEnv data_env{"XDG_DATA_HOME", std::nullopt};
};

std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

TEST(AppFolders, AProgramThatCanWriteItsFolderKeepsEverythingBesideIt) {
  test::TempDir program;
  UserHome user;
  platform::AppFolders folders = AppFoldersFor(program / "quorvane");
  EXPECT_EQ(folders.settings, program.path);
  EXPECT_EQ(folders.documents, program.path);
  EXPECT_EQ(folders.safety_copies, program / "safety-copies");
  EXPECT_TRUE(Entries(program.path).empty()) << "the trial file is gone again";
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
  const char* named = "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n";
  const fs::path usr_bin = "/usr/bin/quorvane";
  const Case cases[] = {
      {"a system program folder, even for root", usr_bin, ConfigHome::kUnset, named, true,
       "home/.config/quorvane", "home/Документы"},
      {"a folder nobody can write", "/proc/quorvane", ConfigHome::kUnset, named, true,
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
  for (const auto& c : cases) {
    UserHome user(c.config_home);
    if (c.user_dirs) {
      fs::create_directories(user.config);
      test::WriteBytes(user.config / "user-dirs.dirs", *c.user_dirs);
    }
    if (c.make_documents) fs::create_directories(user.home / "Документы");

    platform::AppFolders folders = AppFoldersFor(c.executable);
    EXPECT_EQ(folders.settings, user.dir / c.settings) << c.name;
    EXPECT_EQ(folders.documents, user.dir / c.documents) << c.name;
    EXPECT_EQ(folders.safety_copies, user.home / ".local/share/quorvane/safety-copies") << c.name;
    EXPECT_FALSE(fs::exists(user.config / "quorvane")) << c.name << ": nothing is created yet";
  }
}

TEST(AppFolders, AnInstalledProgramMakesItsIniFileAndItsFolderInTheUsersConfigFolder) {
  UserHome user;
  EXPECT_EQ(TMIniFile::PathFor("/usr/bin/quorvane"), user.config / "quorvane" / "quorvane.ini");
  { TMIniFile ini("/usr/bin/quorvane"); }
  EXPECT_EQ(test::ReadBytes(user.config / "quorvane" / "quorvane.ini"), " \r\n");
}

TEST(AppFolders, TheDocumentsFolderAsXdgUserDirReadsIt) {
  struct Case {
    const char* name;
    std::string text;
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
    EXPECT_EQ(platform::DocumentsFolderIn(c.text, "/h"), fs::path(c.expected)) << c.name;
  }
}

TEST(AppFolders, AFolderIsWritableWhenAFileCanBeCreatedInIt) {
  test::TempDir dir;
  EXPECT_TRUE(platform::CanCreateFilesIn(dir.path));
  EXPECT_FALSE(platform::CanCreateFilesIn(dir / "missing"));
  EXPECT_FALSE(platform::CanCreateFilesIn("/proc")) << "no file can be made there, even by root";
  if (::geteuid() != 0) {  // root writes a folder whatever its mode says
    fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(platform::CanCreateFilesIn(dir.path)) << "a read-only folder";
    fs::permissions(dir.path, fs::perms::owner_all);
  }
}

TEST(AppFolders, TheSystemsProgramFolders) {
  for (const char* folder : {"/usr/bin", "/usr/bin/", "/bin", "/usr/local/bin", "/usr/games"})
    EXPECT_TRUE(platform::IsSystemProgramFolder(folder)) << folder;
  for (const char* folder : {"/usr/src/quorvane/build", "/opt/quorvane", "/home/u/bin", "/usr"})
    EXPECT_FALSE(platform::IsSystemProgramFolder(folder)) << folder;
}

}  // namespace
}  // namespace qv
