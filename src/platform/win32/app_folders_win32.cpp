#include "platform/app_folders.h"

namespace qv::platform {

// A Windows program keeps its ini file and its backups beside the executable, wherever it is.
AppFolders AppFoldersFor(const std::filesystem::path& executable) {
  std::filesystem::path folder = executable.parent_path();
  return {folder, folder, folder / kSafetyCopiesFolderName};
}

}  // namespace qv::platform
