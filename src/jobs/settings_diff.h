#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "jobs/area_list.h"
#include "jobs/restore_verify.h"
#include "jobs/settings_file.h"

namespace qv {

// One side of a comparison of settings, described as a restore sees it: a version word, a FAT
// (Count, firmware version byte, two bytes, entries of 4 bytes) and the bytes of the settings
// memory by address. A device's table is its blocks 1 to 3 and its memory the blocks that hold
// its areas; a settings file's table and memory are its image (see FileSide).
struct SettingsSide {
  uint16_t version = 0;
  std::vector<uint8_t> table;
  SettingsReadBack memory;
};

// A settings file as a side. It takes either part: the file that a restore writes, whose table
// is its whole image (the restore's pairing checks every area against the image's end), or the
// device a restore writes into, as when two files are compared (diff A B: A is the device that
// holds A, B the file restored into it).
SettingsSide FileSide(const SettingsFile& file);

// Neighbouring bytes of an area that differ: where a restore would write (old) and what it would
// write (new).
struct DifferingRun {
  size_t offset = 0;  // of the first byte, within the area
  std::vector<uint8_t> old_bytes;
  std::vector<uint8_t> new_bytes;
  bool operator==(const DifferingRun&) const = default;
};

enum class AreaSides { kBoth, kDeviceOnly, kFileOnly };

// One area, by its position in the two FATs as a restore pairs them.
struct AreaComparison {
  size_t area = 0;  // from 1
  AreaSides sides = AreaSides::kBoth;
  std::optional<uint16_t> file_start;    // where its bytes lie in the file
  std::optional<uint16_t> device_start;  // where they go in the device
  // The bytes compared, those a restore writes: the smaller length less 4. An area on one side
  // only is not compared; its own length less 4.
  uint16_t length = 0;
  size_t differing = 0;
  std::vector<DifferingRun> runs;
  bool operator==(const AreaComparison&) const = default;
};

// What a restore of the file would find and change in the device: the two version words, the
// FATs' firmware version bytes, and each area.
struct SettingsDiff {
  uint16_t device_version = 0;
  uint16_t file_version = 0;
  uint8_t device_firmware = 0;
  uint8_t file_firmware = 0;
  std::vector<AreaComparison> areas;

  bool VersionDiffers() const { return device_version != file_version; }
  bool FirmwareDiffers() const { return device_firmware != file_firmware; }
  // The bytes a restore would change, over the areas compared.
  size_t DifferingBytes() const;
  // Nothing differs: the version words, the firmware bytes, every byte a restore would write,
  // and no area lies on one side only.
  bool Same() const;
};

// Compares the two sides as a restore of `file` into `device` would meet them: area i of the
// file's FAT with area i of the device's, for i up to the smaller Count, over the smaller length
// less 4, the file's bytes at its entry's start against the device's at its own. With a list,
// only the named areas are compared; without one, the areas past the smaller Count (to 23, the
// most a device's table holds) are named as lying on one side only. Damaged tables are refused
// as a restore refuses them (InputRefused with the restore's text); so is an area whose device
// side lies outside the memory given (a file A shorter than its FAT says).
SettingsDiff CompareSettings(const SettingsSide& device, const SettingsSide& file,
                             const AreaList& areas = {});

}  // namespace qv
