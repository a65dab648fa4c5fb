/*
 * Reads settings blocks one at a time, appends each block's bytes to the caller's buffer and moves
 * the gauge after each block.
 */
#include "jobs/settings_blocks.h"

#include <array>

#include "common/rounding.h"
#include "jobs/job_ui.h"
#include "jobs/settings_file.h"
#include "link/device_commands.h"

namespace qv {

std::vector<uint16_t> BlockRange(uint16_t first, uint16_t last) {
  std::vector<uint16_t> blocks;
  // The counter is wider than uint16_t, so last = 65535 still ends the loop; first greater than
  // last gives an empty list.
  for (uint32_t b = first; b <= last; ++b)
    blocks.push_back(static_cast<uint16_t>(b));
  return blocks;
}

void ReadSettingsBlocks(DeviceRequests& link, const std::vector<uint16_t>& blocks,
                        ProgressDialog& progress, std::vector<uint8_t>& out) {
  std::array<uint8_t, device::kBlockBytes> block{};
  out.reserve(out.size() + blocks.size() * block.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    device::ReadBlock(link, blocks[i], block.data(), block.size(), device::timeout::kReadBlock);
    out.insert(out.end(), block.begin(), block.end());
    // Share of blocks read so far, as PercentHalfEven rounds it; after the last block it is 100.
    progress.SetGauge(
        PercentHalfEven(static_cast<int64_t>(i + 1), static_cast<int64_t>(blocks.size())));
  }
}

std::vector<uint8_t> ReadSettingsImage(DeviceRequests& link, ProgressDialog& progress) {
  std::vector<uint8_t> image;
  ReadSettingsBlocks(link, BlockRange(kFirstSettingsBlock, kLastSettingsBlock), progress, image);
  return image;
}

}  // namespace qv
