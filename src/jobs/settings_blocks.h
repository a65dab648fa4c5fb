#pragma once

#include <cstdint>
#include <vector>

namespace qv {

class DeviceRequests;
class ProgressDialog;

// The blocks first to last, in ascending order.
std::vector<uint16_t> BlockRange(uint16_t first, uint16_t last);

// The one reader of the device's settings memory, for the backup, the safety copy, the restore's
// FAT and the read-back of a restore: each block in the order given (ReadBlock, 500 ms), its 32
// bytes appended to out, and after each block the gauge at the share read so far (rounded to the
// nearest, an exact half to the even neighbour). A failed read raises the link's Exception.
void ReadSettingsBlocks(DeviceRequests& link, const std::vector<uint16_t>& blocks,
                        ProgressDialog& progress, std::vector<uint8_t>& out);

// The settings image that a settings file holds: blocks 1 to 127, 4064 bytes.
std::vector<uint8_t> ReadSettingsImage(DeviceRequests& link, ProgressDialog& progress);

}  // namespace qv
