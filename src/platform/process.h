#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace qv::platform {

// Keeps the process from loading a library that someone has put beside the executable or in the
// current folder: on Windows, from here on libraries come from the system's folder only. Every
// program calls it first thing; elsewhere it does nothing.
void RestrictLibrarySearch();

// The full path of the running executable.
std::filesystem::path ExecutablePath();

// Makes the folder the process's current folder; the system's reason when it cannot. Windows
// takes no current folder of MAX_PATH characters or more (unless the system allows long paths):
// such a folder is entered by its short name, where the volume keeps short names.
std::error_code EnterFolder(const std::filesystem::path& folder);

// A lock held for the life of the process, one per executable name; the system releases it when
// the process dies, however it dies.
class InstanceLock {
 public:
  virtual ~InstanceLock() = default;
};

// Takes the lock named after the executable's file name; null when another copy holds it or it
// cannot be made.
std::unique_ptr<InstanceLock> AcquireInstanceLock(const std::string& executable_file_name);

}  // namespace qv::platform
