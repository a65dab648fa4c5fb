/*
 * Builds the restore's write plan from the file image and the device's FAT, refusing the whole
 * restore with InputRefused at the first bad pair.
 */
#include "jobs/restore_plan.h"

#include <algorithm>
#include <string>

#include "jobs/input_refused.h"
#include "jobs/job_texts.h"
#include "jobs/settings_file.h"

namespace qv {
namespace {

[[noreturn]] void RefuseArea(const char* head, size_t area, const char* tail) {
  throw InputRefused(head + std::to_string(area) + tail);
}

}  // namespace

std::vector<AreaWrite> PlanRestoreAreas(const std::vector<uint8_t>& image,
                                        const std::vector<uint8_t>& device_table) {
  uint8_t device_count = device_table.empty() ? 0 : device_table[0];
  if (device_count > kMaxDeviceAreas) throw InputRefused(texts::kDeviceFatTooLong);
  // Only areas both tables have are paired: a file Count of 5 against a device Count of 3 plans
  // areas 1 to 3.
  size_t n_areas = std::min<size_t>(image.empty() ? 0 : image[0], device_count);

  std::vector<AreaWrite> plan;
  plan.reserve(n_areas);
  for (size_t i = 1; i <= n_areas; ++i) {
    auto file = ReadAreaEntry(image.data(), image.size(), i);
    auto device = ReadAreaEntry(device_table.data(), device_table.size(), i);
    if (!file || !device) RefuseArea(texts::kAreaOutsideFile, i, texts::kAreaOutsideEnd);
    // Checked before the 4-byte tail is subtracted, so no length wraps.
    if (file->Length < kAreaTailBytes || device->Length < kAreaTailBytes) {
      RefuseArea(texts::kAreaTooShort, i, texts::kAreaTooShortEnd);
    }
    AreaWrite area;
    area.area = i;
    area.device_start = device->Start;
    area.stored_length = static_cast<uint16_t>(device->Length - kAreaTailBytes);
    // File length 20, device 12 give stored_length 8 and 8 bytes; file 12, device 20 give
    // stored_length 16 but 8 bytes.
    area.bytes = static_cast<uint16_t>(std::min(file->Length, device->Length) - kAreaTailBytes);
    // Refused before subtracting, so the offset cannot wrap.
    if (file->Start < kImageBaseAddress) {
      RefuseArea(texts::kAreaOutsideFile, i, texts::kAreaOutsideEnd);
    }
    area.image_offset = file->Start - kImageBaseAddress;
    if (area.image_offset + area.bytes > image.size()) {
      RefuseArea(texts::kAreaOutsideFile, i, texts::kAreaOutsideEnd);
    }
    plan.push_back(area);
  }
  return plan;
}

}  // namespace qv
