/*
 * Turns the bytes of a firmware image or a settings file into the facts the info command prints
 * and keeps. The byte overloads first parse with the jobs' own readers, so a damaged file fails
 * there, then hand the parsed object to the object overloads. The Describe functions format those
 * facts as lines of key=value fields with zero-padded hex. KindOfFile decides which of the two
 * paths a file takes, by its extension alone.
 */
#include "apps/cli/file_info.h"

#include <cstdio>

#include "jobs/firmware_image.h"
#include "jobs/settings_file.h"

namespace qv::cli {
namespace {

std::string Hex(uint32_t value, int digits) {
  char text[16];
  // The star takes the width from digits, so the value is zero-padded to that many hex digits
  // after "0x": Hex(0x21, 2) gives "0x21", Hex(0x8000, 8) gives "0x00008000". A wider value is not
  // cut, and the 16-byte buffer holds "0x", eight digits and the terminator.
  std::snprintf(text, sizeof text, "0x%0*x", digits, value);
  return text;
}

std::string LowerExtension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) {
    // Only ASCII letters are lowered, so ".ROM" and ".Rom" both match ".rom".
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

}  // namespace

FileKind KindOfFile(const std::filesystem::path& path) {
  std::string ext = LowerExtension(path);
  if (ext == ".rom") return FileKind::kFirmware;
  if (ext == ".prmz") return FileKind::kSettings;
  return FileKind::kUnknown;
}

FirmwareFacts FirmwareFactsOf(const FirmwareImage& image) {
  FirmwareFacts facts;
  facts.size = image.bytes.size();
  facts.type = image.McuType;
  facts.version = image.ImageVersion;
  facts.load_address = image.LoadAddress;
  facts.pages = image.PageCount();
  return facts;
}

SettingsFacts SettingsFactsOf(const SettingsFile& file) {
  const std::vector<uint8_t>& image = file.image;
  SettingsFacts facts;
  facts.version = file.version;
  // The size counts the version word's bytes on top of the image, giving the size of the whole
  // file.
  facts.size = image.size() + sizeof file.version;
  // The head of the FAT: the first byte is the entry count, the second the firmware byte.
  facts.count = image[0];
  facts.firmware = image[1];
  // Entries are numbered from 1. The loop stops at the first entry ReadAreaEntry cannot give, so
  // areas may hold fewer than count.
  for (size_t i = 1; i <= facts.count; ++i) {
    auto entry = ReadAreaEntry(image.data(), image.size(), i);
    if (!entry) break;
    facts.areas.push_back({i, entry->Start, entry->Length});
  }
  return facts;
}

FirmwareFacts FirmwareFactsOf(std::vector<uint8_t> bytes) {
  return FirmwareFactsOf(ParseFirmwareImage(std::move(bytes)));
}

SettingsFacts SettingsFactsOf(const std::vector<uint8_t>& bytes) {
  return SettingsFactsOf(DecodeSettingsFile(bytes));
}

std::string DescribeFirmwareFile(const FirmwareFacts& facts) {
  return "type=" + Hex(facts.type, 2) + " version=" + Hex(facts.version, 4) +
         " load_address=" + Hex(facts.load_address, 8) + " pages=" + std::to_string(facts.pages) +
         " size=" + std::to_string(facts.size) + "\n";
}

std::string DescribeSettingsFile(const SettingsFacts& facts) {
  std::string out = "version=" + Hex(facts.version, 4) + " size=" + std::to_string(facts.size) +
                    " count=" + std::to_string(facts.count) +
                    " firmware=" + Hex(facts.firmware, 2) + "\n";
  for (const AreaFact& area : facts.areas) {
    out += "area=" + std::to_string(area.index) + " start=" + Hex(area.start, 4) +
           " length=" + std::to_string(area.length) + "\n";
  }
  return out;
}

}  // namespace qv::cli
