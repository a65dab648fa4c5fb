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
  // Where the copies of a device's settings go that an upload makes before it writes anything
  // (the program keeps the newest of them): beside the backups' place when the program keeps
  // everything beside itself, else under the user's data folder.
  std::filesystem::path safety_copies;
};

// The name of the safety copies' folder inside the folder that holds it.
inline constexpr const char* kSafetyCopiesFolderName = "safety-copies";

// The folders of the program whose executable this is. A program that can write its own folder
// keeps everything beside itself: always on Windows, and on Linux when it runs from a build tree
// or an unpacked folder. An installed Linux program (its folder cannot be written, or is one of
// the system's program folders such as /usr/bin) keeps its ini file in the user's config folder,
// $XDG_CONFIG_HOME/quorvane (~/.config/quorvane when that is unset), and works in the user's
// documents folder as xdg-user-dir names it, else in the home folder; its safety copies go to
// $XDG_DATA_HOME/quorvane/safety-copies (~/.local/share when that is unset).
AppFolders AppFoldersFor(const std::filesystem::path& executable);

}  // namespace qv::platform
