#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

namespace qv::platform {

// A file that records are added to at its end, which other processes may add to at the same
// time: several production lines sharing one journal. Each record goes to the system in one
// write at the end of the file as it is at that moment (POSIX: O_APPEND; Windows: a handle that
// may only append, the writers taking turns through a lock that every file system keeps, since
// not every one appends in one step), so one process's record never lands inside another's.
class AppendFile {
 public:
  virtual ~AppendFile() = default;
  // Adds the bytes at the end of the file in one write of the system. Only when the system takes
  // part of them (the disk is full) is the rest written after, and the reason it stopped
  // returned.
  virtual std::error_code Append(std::string_view bytes) = 0;
};

// Opens path for appending, creating it when it is missing and never shortening it; null, with
// the system's reason in ec, when it cannot.
std::unique_ptr<AppendFile> OpenAppendFile(const std::filesystem::path& path, std::error_code& ec);

}  // namespace qv::platform
