#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace qv::platform {

// Writes a whole file so that it is never seen half-written and survives a power cut once this
// returns: the bytes go to "<path>.tmp" in the same folder, are forced to the disk, and the
// temporary file is renamed over the target. On failure the temporary file is removed, an older
// file of that name is left as it was, and the system's reason is returned.
std::error_code ReplaceFileContents(const std::filesystem::path& path, const uint8_t* data,
                                    size_t size);

// Whether ReplaceFileContents could write the file now, checked before the contents exist: its
// temporary file is created in the target's folder and removed again (one left by an earlier run
// is only opened). The target itself is not touched. Returns the system's reason when it could
// not.
std::error_code CheckReplaceable(const std::filesystem::path& path);

// Writes a whole new file the same way, but never over another: when a file of that name exists
// (also one that appears while the bytes are written) nothing is written and
// std::errc::file_exists is returned. The temporary file's name carries the process's id, so two
// programs writing into one folder at once do not share it.
std::error_code CreateFileContents(const std::filesystem::path& path, const uint8_t* data,
                                   size_t size);

}  // namespace qv::platform
