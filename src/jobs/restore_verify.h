#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jobs/restore_plan.h"

namespace qv {

class DeviceRequests;
class ProgressDialog;

// The blocks of the settings memory that hold the bytes a restore sent to its areas (each area's
// first n bytes from its start in the device), ascending, each once.
std::vector<uint16_t> BlocksOfAreas(const std::vector<AreaWrite>& plan);

// Blocks of the settings memory as the device gave them back.
struct SettingsReadBack {
  std::vector<uint16_t> blocks;  // ascending
  std::vector<uint8_t> bytes;    // 32 bytes per block, in the blocks' order
  // The byte at a settings address; nothing when its block was not read.
  std::optional<uint8_t> At(uint32_t address) const;
};

// Reads back the blocks that hold the written areas, with the gauge.
SettingsReadBack ReadBackAreas(DeviceRequests& link, ProgressDialog& progress,
                               const std::vector<AreaWrite>& plan);

// The first byte, area by area, where the device holds another value than was sent.
struct AreaDifference {
  size_t area = 0;     // from 1, as the FATs count them
  uint16_t start = 0;  // the area's address in the device
  size_t offset = 0;   // of the byte within the area
  uint8_t sent = 0;
  uint8_t read = 0;
};
std::optional<AreaDifference> FirstDifference(const std::vector<AreaWrite>& plan,
                                              const std::vector<uint8_t>& image,
                                              const SettingsReadBack& read_back);

// The message for a difference, in the user's language.
std::string VerifyMismatchText(const AreaDifference& difference);

}  // namespace qv
