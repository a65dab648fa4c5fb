/*
 * Fingerprints what a job handled: DigestOf hashes whole files and AreaDigests hashes each FAT
 * area's bytes where the image holds them, so backups compare area by area.
 */
#include "jobs/job_record.h"

#include "jobs/restore_plan.h"
#include "jobs/settings_file.h"
#include "jobs/sha256.h"

namespace qv {

FileDigest DigestOf(const std::vector<uint8_t>& bytes) {
  return {HexText(Sha256(bytes)), bytes.size()};
}

std::vector<AreaDigest> AreaDigests(const std::vector<uint8_t>& image) {
  std::vector<AreaDigest> digests;
  // Byte 0 is the FAT's Count; an empty image has no areas.
  size_t count = image.empty() ? 0 : image[0];
  if (count > kMaxDeviceAreas) return digests;
  for (size_t i = 1; i <= count; ++i) {
    AreaDigest d;
    d.area = i;
    auto entry = ReadAreaEntry(image.data(), image.size(), i);
    if (entry) {
      d.start = entry->Start;
      if (entry->Length >= kAreaTailBytes) {
        d.length = static_cast<uint16_t>(entry->Length - kAreaTailBytes);
      }
      bool inside = entry->Start >= kImageBaseAddress && entry->Length >= kAreaTailBytes &&
                    entry->Start - kImageBaseAddress + size_t{d.length} <= image.size();
      if (inside) {
        d.sha256 = HexText(Sha256(image.data() + (entry->Start - kImageBaseAddress), d.length));
      }
    }
    // Every area gets an entry even without a hash, so the list keeps the FAT's numbering.
    digests.push_back(std::move(d));
  }
  return digests;
}

}  // namespace qv
