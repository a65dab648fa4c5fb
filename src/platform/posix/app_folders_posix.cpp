#include "platform/posix/app_folders_posix.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/app_folders.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// The folder under the user's config folder that holds the ini file.
constexpr const char* kProgramFolderName = "quorvane";
constexpr std::string_view kDocumentsKey = "XDG_DOCUMENTS_DIR=";

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// $HOME, else the home folder of the user's account.
fs::path HomeFolder() {
  std::string home = Environment("HOME");
  if (!home.empty()) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir) {
    return found->pw_dir;
  }
  return {};
}

// $XDG_CONFIG_HOME when it is an absolute path (a relative one is invalid and ignored), else
// ~/.config.
fs::path UserConfigFolder(const fs::path& home) {
  fs::path config = Environment("XDG_CONFIG_HOME");
  return config.is_absolute() ? config : home / ".config";
}

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
fs::path UserDataFolder(const fs::path& home) {
  fs::path data = Environment("XDG_DATA_HOME");
  return data.is_absolute() ? data : home / ".local" / "share";
}

// The value of a shell assignment in double quotes, its backslash escapes undone; false when the
// value is not one quoted word.
bool UnquoteShellWord(std::string_view text, std::string& value) {
  if (text.size() < 2 || text.front() != '"') return false;
  value.clear();
  for (size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') return text.substr(i + 1).find_first_not_of(" \t\r") == std::string_view::npos;
    if (c == '\\' && i + 1 < text.size()) c = text[++i];
    value += c;
  }
  return false;
}

// The user's documents folder: user-dirs.dirs, else $XDG_DOCUMENTS_DIR, when it names an existing
// folder; else the home folder (what xdg-user-dir prints when nothing names one).
fs::path DocumentsFolder(const fs::path& config, const fs::path& home) {
  std::ifstream file(config / "user-dirs.dirs");
  std::ostringstream text;
  text << file.rdbuf();
  fs::path documents = DocumentsFolderIn(text.str(), home);
  if (documents.empty()) documents = Environment("XDG_DOCUMENTS_DIR");
  std::error_code ec;
  if (!documents.empty() && fs::is_directory(documents, ec)) return documents;
  return home;
}

}  // namespace

fs::path DocumentsFolderIn(std::string_view user_dirs, const fs::path& home) {
  fs::path documents;
  std::istringstream lines{std::string(user_dirs)};
  for (std::string line; std::getline(lines, line);) {
    std::string_view rest(line);
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    if (!rest.starts_with(kDocumentsKey)) continue;
    std::string value;
    if (!UnquoteShellWord(rest.substr(kDocumentsKey.size()), value)) continue;
    if (value == "$HOME") {
      documents = home;
    } else if (value.starts_with("$HOME/")) {
      documents = home / value.substr(6);
    } else if (value.starts_with("/")) {
      documents = value;
    }
  }
  return documents;
}

bool CanCreateFilesIn(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return false;
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::vector<fs::path> InstalledPrefixes(const fs::path& home) {
  std::vector<fs::path> prefixes = {"/usr", "/opt", "/bin", "/sbin"};
  if (!home.empty()) {
    std::error_code ec;
    fs::path local = fs::weakly_canonical(home / ".local", ec);
    prefixes.push_back(ec ? home / ".local" : local);
  }
  return prefixes;
}

AppFolders AppFoldersFor(const fs::path& executable, const fs::path& ini_name) {
  fs::path folder = executable.parent_path();
  fs::path home = HomeFolder();
  std::error_code ec;
  ProgramPlace place{folder, fs::is_regular_file(folder / ini_name, ec), CanCreateFilesIn(folder),
                     InstalledPrefixes(home)};
  if (KeepsFilesBeside(place)) return FoldersBeside(folder);
  fs::path config = UserConfigFolder(home);
  return {config / kProgramFolderName, DocumentsFolder(config, home),
          UserDataFolder(home) / kProgramFolderName / kSafetyCopiesFolderName};
}

}  // namespace qv::platform
