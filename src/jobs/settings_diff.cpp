/*
 * Compares a device side with a file side the way a restore of the file would pair their areas.
 * CompareSettings asks PlanRestoreAreas for the pairs, which also refuses damaged tables. It
 * compares each listed pair byte by byte in CompareArea. When no list is given, AddOneSided
 * appends the areas past the pairs. FileSide turns a settings file into a side. A byte that a
 * side's memory lacks ends the comparison with InputRefused.
 */
#include "jobs/settings_diff.h"

#include <algorithm>
#include <string>

#include "jobs/input_refused.h"
#include "jobs/job_texts.h"
#include "jobs/restore_plan.h"
#include "link/device_commands.h"

namespace qv {
namespace {

// A table shorter than the index reads as 0, so an empty table has Count 0 and firmware byte 0.
uint8_t ByteAt(const std::vector<uint8_t>& table, size_t at) {
  return at < table.size() ? table[at] : 0;
}

// A byte of a side's memory; a byte it does not hold ends the comparison as a damaged file.
uint8_t ByteOf(const SettingsSide& side, uint32_t address, size_t area) {
  std::optional<uint8_t> byte = side.memory.At(address);
  if (!byte) {
    throw InputRefused(texts::kAreaOutsideFile + std::to_string(area) + texts::kAreaOutsideEnd);
  }
  return *byte;
}

AreaComparison CompareArea(const SettingsSide& device, const SettingsSide& file,
                           const AreaWrite& area) {
  AreaComparison c;
  c.area = area.area;
  // The file's bytes are addressed from kImageBaseAddress, the same base used for new_byte below.
  c.file_start = static_cast<uint16_t>(area.image_offset + kImageBaseAddress);
  c.device_start = area.device_start;
  c.length = area.bytes;
  for (size_t k = 0; k < area.bytes; ++k) {
    uint8_t old_byte = ByteOf(device, static_cast<uint32_t>(area.device_start + k), area.area);
    uint8_t new_byte =
        ByteOf(file, static_cast<uint32_t>(kImageBaseAddress + area.image_offset + k), area.area);
    if (old_byte == new_byte) continue;
    // Every differing byte is counted here, so DifferingBytes can sum the areas without walking
    // the runs.
    ++c.differing;
    // A run grows only when k directly follows its last byte. If bytes 4 and 5 differ, 6 is equal
    // and 95 differs, this gives {4: two bytes} and then a new run {95}, because 4 + 2 ≠ 95.
    if (c.runs.empty() || c.runs.back().offset + c.runs.back().old_bytes.size() != k) {
      c.runs.push_back({k, {}, {}});
    }
    c.runs.back().old_bytes.push_back(old_byte);
    c.runs.back().new_bytes.push_back(new_byte);
  }
  return c;
}

// The areas past the smaller Count, on the side whose Count is the larger, up to the most a
// device's table can hold: a restore writes none of them.
void AddOneSided(const SettingsSide& device, const SettingsSide& file, size_t paired,
                 std::vector<AreaComparison>& out) {
  size_t file_count = ByteAt(file.table, 0);
  size_t device_count = ByteAt(device.table, 0);
  // With file Count 5, device Count 3 and 3 pairs, areas 4 and 5 are reported as file-only; no
  // area past kMaxDeviceAreas is reported.
  size_t last = std::min(std::max(file_count, device_count), kMaxDeviceAreas);
  for (size_t i = paired + 1; i <= last; ++i) {
    bool in_file = i <= file_count;
    const SettingsSide& side = in_file ? file : device;
    AreaComparison c;
    c.area = i;
    c.sides = in_file ? AreaSides::kFileOnly : AreaSides::kDeviceOnly;
    // When the entry cannot be read, both starts stay empty and the length stays 0.
    if (auto entry = ReadAreaEntry(side.table.data(), side.table.size(), i)) {
      (in_file ? c.file_start : c.device_start) = entry->Start;
      // A length below the tail gives 0 rather than wrapping the unsigned subtraction.
      c.length = entry->Length >= kAreaTailBytes
                     ? static_cast<uint16_t>(entry->Length - kAreaTailBytes)
                     : uint16_t{0};
    }
    out.push_back(std::move(c));
  }
}

}  // namespace

SettingsSide FileSide(const SettingsFile& file) {
  SettingsSide side;
  side.version = file.version;
  // The whole image serves as the table, so ReadAreaEntry and the restore's checks see every byte
  // of the file.
  side.table = file.image;
  // An area's bytes lie below address 2 × 65535, whatever a FAT says: a longer file's further
  // bytes can take no part.
  constexpr size_t kMostBlocks = 2 * 0x10000 / device::kBlockBytes;
  // Rounds up, so a 4064-byte image gives 127 blocks; with 32-byte blocks the cap is 4096.
  size_t blocks =
      std::min(kMostBlocks, (file.image.size() + device::kBlockBytes - 1) / device::kBlockBytes);
  for (size_t b = 0; b < blocks; ++b)
    side.memory.blocks.push_back(static_cast<uint16_t>(kFirstSettingsBlock + b));
  // The bytes are the image itself, so a last partial block stays short instead of being padded.
  side.memory.bytes.assign(
      file.image.begin(),
      file.image.begin() +
          static_cast<ptrdiff_t>(std::min(file.image.size(), blocks * device::kBlockBytes)));
  return side;
}

size_t SettingsDiff::DifferingBytes() const {
  size_t n = 0;
  for (const AreaComparison& area : areas)
    n += area.differing;
  return n;
}

// A one-sided area has no differing bytes, so it must be checked separately for Same to be false.
bool SettingsDiff::Same() const {
  bool one_sided = std::any_of(areas.begin(), areas.end(),
                               [](const AreaComparison& a) { return a.sides != AreaSides::kBoth; });
  return !VersionDiffers() && !FirmwareDiffers() && DifferingBytes() == 0 && !one_sided;
}

SettingsDiff CompareSettings(const SettingsSide& device, const SettingsSide& file,
                             const AreaList& areas) {
  SettingsDiff diff;
  diff.device_version = device.version;
  diff.file_version = file.version;
  diff.device_firmware = ByteAt(device.table, 1);
  diff.file_firmware = ByteAt(file.table, 1);
  // The file's table comes first and the device's second; a damaged pair throws InputRefused
  // before any area is compared.
  std::vector<AreaWrite> plan = PlanRestoreAreas(file.table, device.table);
  for (const AreaWrite& area : plan) {
    if (AreaListed(areas, area.area)) diff.areas.push_back(CompareArea(device, file, area));
  }
  // paired is the full plan size, taken before any list is applied; with a list, one-sided areas
  // are not reported.
  if (areas.empty()) AddOneSided(device, file, plan.size(), diff.areas);
  return diff;
}

}  // namespace qv
