#pragma once

#include <filesystem>
#include <string>

namespace qv::platform {

// The first line of a sysfs attribute file, without its line end and trailing blanks; empty when
// the file is missing or cannot be read.
std::string SysfsAttribute(const std::filesystem::path& file);

}  // namespace qv::platform
