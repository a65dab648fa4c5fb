#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/local_time.h"

namespace qv::platform {

// A regular file of a folder with its size and the local time it was last written.
struct ListedFile {
  std::filesystem::path path;
  uint64_t size = 0;
  ZonedTime modified;
};

// The regular files directly in the folder (links are not followed), in no particular order,
// read through the system's wide functions on Windows at any path length; the system's reason
// in ec when the folder cannot be read.
std::vector<ListedFile> ListFolder(const std::filesystem::path& folder, std::error_code& ec);

}  // namespace qv::platform
