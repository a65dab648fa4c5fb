#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/local_time.h"

namespace qv::platform {

// One file of a zip archive: its name inside the archive (UTF-8, folders separated by "/"), its
// bytes, and the local time the archive gives it.
struct ZipEntry {
  std::string name;
  std::string bytes;
  ZonedTime modified;
};

// The archive's bytes: for each entry a local header and its bytes, compressed with deflate
// (zlib's, raw) where that makes them smaller and stored as they are where it does not; then the
// central directory and the end record. Names are flagged as UTF-8 (general purpose bit 11), so
// that Cyrillic names open as they were written with every unzip of today. Times are the DOS
// times the format has (two-second steps, years 1980 to 2107, clamped into that range). An
// archive needs no zip64 records as long as it stays under 4 GiB and 65535 entries: beyond that
// std::errc::file_too_large is returned in ec and nothing else.
std::vector<uint8_t> BuildZip(const std::vector<ZipEntry>& entries, std::error_code& ec);

// Writes the archive to path in one piece through ReplaceFileContents: an archive that cannot be
// written whole (a full disk, a folder the user may not write) leaves no file behind, and an
// older file of that name as it was. Returns the system's reason.
std::error_code WriteZipFile(const std::filesystem::path& path,
                             const std::vector<ZipEntry>& entries);

// The CRC-32 that zip records for an entry's bytes (zlib's).
uint32_t ZipCrc32(const std::string& bytes);

}  // namespace qv::platform
