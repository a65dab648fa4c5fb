#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

namespace qv::platform {

// Reads a whole file. On failure it returns nothing and sets ec to the system's reason.
std::vector<uint8_t> ReadFileContents(const std::filesystem::path& path, std::error_code& ec);

}  // namespace qv::platform
