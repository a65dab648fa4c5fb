/*
 * Renders a SettingsDiff as text. DiffText writes one line for the version words and one for the
 * firmware bytes through VersionsLine, then AreaLines for each area in the order CompareSettings
 * produced them. PreviewQuestion names only the areas with differing bytes, and ByteCountText
 * gives their total with the Russian plural form.
 */
#include "jobs/settings_diff_text.h"

#include <cstdio>

#include "jobs/job_texts.h"

namespace qv {
namespace {

// The field width pads with zeros: Hex(0x405, 4) gives "0x0405", and a wider value keeps all its
// digits. Sixteen chars hold "0x", eight digits and the terminator.
std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*x", digits, value);
  return text;
}

// Lowercase pairs separated by single spaces: {0x01, 0xff} gives "01 ff"; an empty vector gives an
// empty string.
std::string HexBytes(const std::vector<uint8_t>& bytes) {
  std::string text;
  char byte[4];
  for (uint8_t b : bytes) {
    std::snprintf(byte, sizeof byte, "%02x", b);
    if (!text.empty()) text += ' ';
    text += byte;
  }
  return text;
}

// "0x0405: same", or "0x0405 -> 0x0406: " and the restore's text.
std::string VersionsLine(const char* name, unsigned device, unsigned file, int digits,
                         const char* mismatch) {
  std::string line = std::string(name) + " " + Hex(device, digits);
  if (device == file) return line + ": same\n";
  return line + " -> " + Hex(file, digits) + ": " + mismatch + "\n";
}

// head is repeated on each run line so that every line names its area on its own.
std::string AreaLines(const AreaComparison& a) {
  std::string head = "area " + std::to_string(a.area);
  std::string line = head;
  if (a.device_start) line += " device_start=" + Hex(*a.device_start, 4);
  if (a.file_start) line += " file_start=" + Hex(*a.file_start, 4);
  line += " length=" + std::to_string(a.length) + ": ";
  // One-sided areas are checked before differing, since their differing count is always 0.
  if (a.sides == AreaSides::kFileOnly) return line + "only in the file\n";
  if (a.sides == AreaSides::kDeviceOnly) return line + "only in the device\n";
  if (a.differing == 0) return line + "same\n";
  line += std::to_string(a.differing) + (a.differing == 1 ? " byte differs\n" : " bytes differ\n");
  for (const DifferingRun& run : a.runs) {
    line += head + " offset " + std::to_string(run.offset) + ": " + HexBytes(run.old_bytes) +
            " -> " + HexBytes(run.new_bytes) + "\n";
  }
  return line;
}

}  // namespace

std::string DiffText(const SettingsDiff& diff) {
  std::string text = VersionsLine("version", diff.device_version, diff.file_version, 4,
                                  texts::kDeviceVersionMismatch);
  text += VersionsLine("firmware", diff.device_firmware, diff.file_firmware, 2,
                       texts::kFirmwareVersionMismatch);
  for (const AreaComparison& area : diff.areas)
    text += AreaLines(area);
  return text;
}

std::string ByteCountText(size_t bytes) {
  // ones 1, except after a tens digit of 1, takes kByteOne (1, 21, not 11); 2 to 4 outside 12 to
  // 14 takes kByteFew (3, 22, not 13); everything else takes kByteMany (15, 111).
  size_t tens = bytes % 100, ones = bytes % 10;
  const char* word = texts::kByteMany;
  if (ones == 1 && tens != 11) {
    word = texts::kByteOne;
  } else if (ones >= 2 && ones <= 4 && (tens < 12 || tens > 14)) {
    word = texts::kByteFew;
  }
  return std::to_string(bytes) + " " + word;
}

std::string PreviewQuestion(const SettingsDiff& diff) {
  std::string areas;
  size_t changed = 0;
  for (const AreaComparison& a : diff.areas) {
    if (a.differing == 0) continue;
    // The separator goes before every area but the first: areas 2 and 3 give "2, 3".
    areas += (changed++ ? ", " : "") + std::to_string(a.area);
  }
  // Version, firmware or one-sided differences alone still give kPreviewSame, because only
  // differing bytes count here.
  if (changed == 0) return texts::kPreviewSame;
  return (changed == 1 ? texts::kPreviewOneArea : texts::kPreviewAreas) + areas + " (" +
         ByteCountText(diff.DifferingBytes()) + texts::kPreviewEnd;
}

}  // namespace qv
