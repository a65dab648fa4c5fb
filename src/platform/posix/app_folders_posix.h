#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace qv::platform {

// The documents folder that the text of a user-dirs.dirs file names, as xdg-user-dir reads it:
// the line XDG_DOCUMENTS_DIR="$HOME/Path" or XDG_DOCUMENTS_DIR="/Path" (backslash escapes as in
// the shell; the last such line wins). Empty when no line names it in either form.
std::filesystem::path DocumentsFolderIn(std::string_view user_dirs,
                                        const std::filesystem::path& home);

// Whether the user may create files in the folder, as the system's permission check says for
// this process's effective user (faccessat with AT_EACCESS): write and search permission on a
// folder that exists, on a file system mounted for writing. Nothing is created. Root may write
// any folder of a writable file system, whatever its mode says.
bool CanCreateFilesIn(const std::filesystem::path& folder);

// The folders under which a program counts as installed: the system's (/usr, /opt, /bin, /sbin)
// and the user's own prefix (~/.local, where `make install PREFIX=~/.local` and the like put
// programs), with the links in the home folder's path resolved as the executable's path is.
std::vector<std::filesystem::path> InstalledPrefixes(const std::filesystem::path& home);

}  // namespace qv::platform
