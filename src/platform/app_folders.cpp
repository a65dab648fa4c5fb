/*
 * Decides whether a program keeps its files beside its executable, by comparing path components
 * with installed prefixes, and builds that portable layout's folders.
 */
#include "platform/app_folders.h"

#include <algorithm>

namespace qv::platform {

namespace fs = std::filesystem;

bool IsUnder(const fs::path& folder, const fs::path& prefix) {
  fs::path f = folder.lexically_normal();
  fs::path p = prefix.lexically_normal();
  // "/usr/" is "/usr": a trailing separator leaves an empty last component.
  if (!p.has_filename()) p = p.parent_path();
  if (!f.has_filename()) f = f.parent_path();
  if (p.empty()) return false;
  // Compares component by component: the folder is under the prefix only when every prefix
  // component matched, so "/usr" against "/usrx" fails at "usrx".
  auto [prefix_end, folder_at] = std::mismatch(p.begin(), p.end(), f.begin(), f.end());
  return prefix_end == p.end();
}

bool KeepsFilesBeside(const ProgramPlace& place) {
  if (place.ini_beside) return true;
  for (const fs::path& prefix : place.installed_prefixes) {
    // An installed prefix wins over a writable folder.
    if (IsUnder(place.folder, prefix)) return false;
  }
  return place.writable;
}

AppFolders FoldersBeside(const fs::path& folder) {
  return {folder, folder, folder / kSafetyCopiesFolderName};
}

}  // namespace qv::platform
