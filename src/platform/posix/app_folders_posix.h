#pragma once

#include <filesystem>
#include <string_view>

namespace qv::platform {

// The documents folder that the text of a user-dirs.dirs file names, as xdg-user-dir reads it:
// the line XDG_DOCUMENTS_DIR="$HOME/Path" or XDG_DOCUMENTS_DIR="/Path" (backslash escapes as in
// the shell; the last such line wins). Empty when no line names it in either form.
std::filesystem::path DocumentsFolderIn(std::string_view user_dirs,
                                        const std::filesystem::path& home);

// Whether a file can be created in the folder now. A trial file is created and removed again:
// the permission bits alone do not say it for root, nor for a read-only mount.
bool CanCreateFilesIn(const std::filesystem::path& folder);

// The system's folders for programs (/usr/bin, /bin, /usr/local/bin and their kin). A program
// there is an installed one even for root, who could write the folder: a file it left there
// would outlive the package that put the program there.
bool IsSystemProgramFolder(const std::filesystem::path& folder);

}  // namespace qv::platform
