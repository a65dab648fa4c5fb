#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

namespace qv::platform {

// A file written piece by piece, each piece handed to the operating system as it is written (the
// program keeps no buffer), so that whatever was written before a crash or a killed process is in
// the file. On Windows through the wide functions at any path length.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Adds the bytes after the ones written before, in one write of the system where it takes them
  // (only when the disk is full is the rest written after); the system's reason when not all of
  // them could be written.
  virtual std::error_code Write(std::string_view bytes) = 0;
};

enum class CreateMode {
  kReplace,  // a file that exists is emptied
  kNew,      // a file that exists is left alone, and the creation fails
  // A file that exists is kept, and every write goes to its end as it is at that moment, where
  // other processes may be adding to it too (a log that several processes share): one process's
  // piece never lands inside another's (POSIX: O_APPEND; Windows: a handle that may
  // only append, the writers taking turns through a lock that every file system keeps, since
  // not every one appends in one step).
  kAppend,
};

// Creates (or, for kAppend, opens) the file; null with ec set to the system's reason when it
// cannot.
std::unique_ptr<OutputFile> CreateOutputFile(const std::filesystem::path& path, CreateMode mode,
                                             std::error_code& ec);

// Whether something (a file, a folder) exists at the path.
bool PathExists(const std::filesystem::path& path);

// Makes the folder and every missing folder above it; the system's reason when it cannot.
std::error_code CreateFolders(const std::filesystem::path& folder);

// Whether a folder exists at the path.
bool IsFolder(const std::filesystem::path& path);

// The regular files directly in the folder (their full paths, in no particular order); the
// system's reason in ec when the folder cannot be read.
std::vector<std::filesystem::path> FilesInFolder(const std::filesystem::path& folder,
                                                 std::error_code& ec);

// Removes the file; the system's reason when it cannot.
std::error_code RemoveFile(const std::filesystem::path& path);

}  // namespace qv::platform
