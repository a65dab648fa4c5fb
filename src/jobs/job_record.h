#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// A file that went into a device or came out of it, as a job's record names it: its SHA-256 (64
// lowercase hex digits, as sha256sum prints it) and its size in bytes.
struct FileDigest {
  std::string sha256;
  uint64_t size = 0;
  bool operator==(const FileDigest&) const = default;
};
FileDigest DigestOf(const std::vector<uint8_t>& bytes);

// One area of a backup's FAT and the SHA-256 of the bytes a restore would write of it: its
// length less the last 4 bytes, which a restore never writes, from its start. Two devices whose
// areas have the same digests hold the same settings, wherever their FATs place the areas.
struct AreaDigest {
  size_t area = 0;      // from 1, as the FAT counts them
  uint16_t start = 0;   // the area's address in the settings memory
  uint16_t length = 0;  // the bytes hashed: the area's length less 4
  // Nothing when the entry does not describe bytes of the image (outside it, or shorter than 4).
  std::optional<std::string> sha256;
  bool operator==(const AreaDigest&) const = default;
};

// The digests of areas 1 to Count of a settings image's FAT. A Count above 23, which no device
// table can hold and a restore refuses, gives none.
std::vector<AreaDigest> AreaDigests(const std::vector<uint8_t>& image);

// What went in and came out of a job, for its record (the CLI's JSON, a production line's
// journal): the firmware file an upload programmed, the settings file a backup wrote or a restore
// wrote into the device, and a backup's areas.
struct JobRecord {
  std::optional<FileDigest> firmware;
  std::optional<FileDigest> settings;
  std::vector<AreaDigest> areas;
};

}  // namespace qv
