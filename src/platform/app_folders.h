#pragma once

#include <filesystem>
#include <vector>

namespace qv::platform {

// Where a program keeps its files.
struct AppFolders {
  // The folder of the ini file.
  std::filesystem::path settings;
  // The desktop program's working folder: its settings backups land here by default and its
  // firmware dialog opens here. It may not exist yet (Documents\Quorvane on Windows): the
  // program makes it when it starts.
  std::filesystem::path documents;
  // Where the copies of a device's settings go that an upload makes before it writes anything
  // (the program keeps the newest of them): beside the backups' place when the program keeps
  // everything beside itself, else under the user's data folder (Linux) or documents (Windows).
  std::filesystem::path safety_copies;
};

// The name of the safety copies' folder inside the folder that holds it.
inline constexpr const char* kSafetyCopiesFolderName = "safety-copies";

// What decides where a program keeps its files, as the system reports it. Nothing is created to
// find it out.
struct ProgramPlace {
  // The executable's folder.
  std::filesystem::path folder;
  // The program's ini file is there.
  bool ini_beside = false;
  // The user may create files there, as the system's permission check says.
  bool writable = false;
  // The folders under which a program counts as an installed one even where it may write: on
  // Linux the system's (/usr, /opt) and the user's own prefix (~/.local); none on Windows.
  std::vector<std::filesystem::path> installed_prefixes;
};

// Whether the program keeps its ini file, backups and safety copies beside its executable (a
// portable copy) rather than in the user's folders (an installed one). Decided in this order: an
// ini file beside the executable means the user keeps everything there; an executable under one
// of the installed prefixes is installed; a folder the user may write is portable; any other is
// installed.
bool KeepsFilesBeside(const ProgramPlace& place);

// Whether a folder is the prefix or lies under it, judged on the paths' components ("/usr" holds
// "/usr/bin", not "/usrx"); "." and ".." are resolved first, links are not followed.
bool IsUnder(const std::filesystem::path& folder, const std::filesystem::path& prefix);

// The folders of the program whose executable this is; ini_name is the file name of the ini file
// that the program reads (the desktop program's own, "quorvane.ini", for the CLI as well).
//
// A portable copy keeps everything beside itself. An installed one keeps, on Linux, its ini file
// in $XDG_CONFIG_HOME/quorvane (~/.config/quorvane when that is unset), works in the user's
// documents folder as xdg-user-dir names it (else the home folder) and puts its safety copies in
// $XDG_DATA_HOME/quorvane/safety-copies (~/.local/share when that is unset); on Windows its ini
// file goes to %APPDATA%\Quorvane and its backups and safety copies to Documents\Quorvane, the
// folders that the system's known-folder lookup names for this user.
AppFolders AppFoldersFor(const std::filesystem::path& executable,
                         const std::filesystem::path& ini_name);

// The same folders for a portable copy in `folder`.
AppFolders FoldersBeside(const std::filesystem::path& folder);

}  // namespace qv::platform
