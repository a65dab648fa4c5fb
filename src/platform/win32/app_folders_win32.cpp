#include "platform/app_folders.h"

namespace qv::platform {

// A Windows program keeps its ini file and its backups beside the executable, wherever it is.
AppFolders AppFoldersFor(const std::filesystem::path& executable) {
  return {executable.parent_path(), executable.parent_path()};
}

}  // namespace qv::platform
