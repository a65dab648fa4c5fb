#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "jobs/firmware_image.h"
#include "jobs/settings_file.h"

namespace qv::cli {

enum class FileKind { kFirmware, kSettings, kUnknown };

// The kind of file by its extension: ".rom" or ".prmz", in any letter case.
FileKind KindOfFile(const std::filesystem::path& path);

// What a firmware image's bytes say: its trailer and its page count.
struct FirmwareFacts {
  uint8_t type = 0;
  uint16_t version = 0;
  uint32_t load_address = 0;
  size_t pages = 0;
  size_t size = 0;  // of the file
};

// One entry of a settings file's FAT.
struct AreaFact {
  size_t index = 0;  // from 1
  uint16_t start = 0;
  uint16_t length = 0;
};

// What a settings file's bytes say: its version word, the head of its FAT and the areas.
struct SettingsFacts {
  uint16_t version = 0;
  size_t size = 0;  // of the file
  unsigned count = 0;
  uint8_t firmware = 0;
  std::vector<AreaFact> areas;  // the entries the file holds, at most `count`
};

// What a firmware image or a settings file read and checked by the jobs says.
FirmwareFacts FirmwareFactsOf(const FirmwareImage& image);
SettingsFacts SettingsFactsOf(const SettingsFile& file);
// The same of a file's bytes, read with the jobs' own checks: a damaged file raises the jobs'
// InputRefused with its text.
FirmwareFacts FirmwareFactsOf(std::vector<uint8_t> bytes);
SettingsFacts SettingsFactsOf(const std::vector<uint8_t>& bytes);

// What the info command prints, in lines of "key=value" fields. A firmware image gives one line
// whose first two fields read like the identify line, so that a script can compare them:
//   type=0x21 version=0x0405 load_address=0x00008000 pages=3 size=3079
// A settings file gives its version word, the head of its FAT, then one line per area entry:
//   version=0x0405 size=4066 count=2 firmware=0x12
//   area=1 start=0x0040 length=40
std::string DescribeFirmwareFile(const FirmwareFacts& facts);
std::string DescribeSettingsFile(const SettingsFacts& facts);

}  // namespace qv::cli
