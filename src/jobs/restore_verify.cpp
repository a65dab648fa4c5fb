/*
 * Checks a restore by reading back only the settings blocks its plan wrote and comparing each sent
 * byte with what the device returns, reporting the first mismatch as a message.
 */
#include "jobs/restore_verify.h"

#include <algorithm>
#include <cstdio>

#include "jobs/job_texts.h"
#include "jobs/settings_blocks.h"
#include "link/device_commands.h"

namespace qv {

std::vector<uint16_t> BlocksOfAreas(const std::vector<AreaWrite>& plan) {
  std::vector<uint16_t> blocks;
  for (const AreaWrite& area : plan) {
    // An empty area needs no block; without the skip, bytes - 1 would reach before its start.
    if (area.bytes == 0) continue;
    uint32_t first = area.device_start / device::kBlockBytes;
    // The last byte is start + bytes - 1, summed in 32 bits, so an area ending exactly at a
    // block's end pulls in no following block.
    uint32_t last = (uint32_t{area.device_start} + area.bytes - 1) / device::kBlockBytes;
    for (uint32_t b = first; b <= last; ++b)
      blocks.push_back(static_cast<uint16_t>(b));
  }
  std::sort(blocks.begin(), blocks.end());
  blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
  return blocks;
}

std::optional<uint8_t> SettingsReadBack::At(uint32_t address) const {
  auto block = static_cast<uint16_t>(address / device::kBlockBytes);
  // The read-back holds the listed blocks end to end in sorted order, so a block's position in the
  // list times the block size locates its bytes; lower_bound needs that sorted list.
  auto it = std::lower_bound(blocks.begin(), blocks.end(), block);
  // The unnarrowed block number is tested because the cast above would alias a block past 0xFFFF
  // onto a low one.
  if (address / device::kBlockBytes > 0xFFFF || it == blocks.end() || *it != block) {
    return std::nullopt;
  }
  size_t at = static_cast<size_t>(it - blocks.begin()) * device::kBlockBytes +
              address % device::kBlockBytes;
  // A settings file's image may end inside its last block.
  if (at >= bytes.size()) return std::nullopt;
  return bytes[at];
}

SettingsReadBack ReadBackAreas(DeviceRequests& link, ProgressDialog& progress,
                               const std::vector<AreaWrite>& plan) {
  SettingsReadBack read_back;
  read_back.blocks = BlocksOfAreas(plan);
  ReadSettingsBlocks(link, read_back.blocks, progress, read_back.bytes);
  return read_back;
}

std::optional<AreaDifference> FirstDifference(const std::vector<AreaWrite>& plan,
                                              const std::vector<uint8_t>& image,
                                              const SettingsReadBack& read_back) {
  for (const AreaWrite& area : plan) {
    for (size_t k = 0; k < area.bytes; ++k) {
      uint8_t sent = image[area.image_offset + k];
      // Every block of the areas has been read back; a byte outside them reads as a difference.
      std::optional<uint8_t> read = read_back.At(uint32_t{area.device_start} + k);
      if (read != sent) {
        return AreaDifference{area.area, area.device_start, k, sent, read.value_or(0)};
      }
    }
  }
  return std::nullopt;
}

std::string VerifyMismatchText(const AreaDifference& d) {
  char text[512];
  std::snprintf(text, sizeof text, texts::kVerifyMismatchFormat, static_cast<unsigned>(d.area),
                static_cast<unsigned>(d.start), static_cast<unsigned>(d.offset),
                static_cast<unsigned>(d.sent), static_cast<unsigned>(d.read));
  return text;
}

}  // namespace qv
