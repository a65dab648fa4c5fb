#pragma once

#include <filesystem>

namespace qv::platform {

// Where a program keeps its files.
struct AppFolders {
  // The folder of the ini file.
  std::filesystem::path settings;
  // The desktop program's working folder: its settings backups land here by default and its
  // firmware dialog opens here.
  std::filesystem::path documents;
};

// The folders of the program whose executable this is. A program that can write its own folder
// keeps everything beside itself: always on Windows, and on Linux when it runs from a build tree
// or an unpacked folder. An installed Linux program (its folder cannot be written, or is one of
// the system's program folders such as /usr/bin) keeps its ini file in the user's config folder,
// $XDG_CONFIG_HOME/quorvane (~/.config/quorvane when that is unset), and works in the user's
// documents folder as xdg-user-dir names it, else in the home folder.
AppFolders AppFoldersFor(const std::filesystem::path& executable);

}  // namespace qv::platform
