#pragma once

#include <cstddef>
#include <string>

#include "jobs/settings_diff.h"

namespace qv {

// A comparison as text whose lines diff well: no times, one line for the version words, one for
// the firmware version bytes (a difference named in the restore's own words), one header line
// per area and one line per differing run, each led by its area, old before new:
//   version 0x0405: same
//   firmware 0x05 -> 0x06: Версия настроек не совпадает с версией прошивки!
//   area 1 device_start=0x0040 file_start=0x0040 length=36: same
//   area 2 device_start=0x0080 file_start=0x0100 length=96: 3 bytes differ
//   area 2 offset 4: 01 02 -> 03 04
//   area 2 offset 95: ff -> 00
//   area 5 file_start=0x0300 length=36: only in the file
// Addresses in hex as the FATs hold them, lengths and offsets (within the area) in decimal.
std::string DiffText(const SettingsDiff& diff);

// The desktop programs' question before the first write: kPreviewSame when no byte would change,
// otherwise which areas change and by how many bytes ("Будут изменены области 2, 3 (15 байт).
// Записать?").
std::string PreviewQuestion(const SettingsDiff& diff);

// A number of bytes in Russian: "1 байт", "3 байта", "15 байт".
std::string ByteCountText(size_t bytes);

}  // namespace qv
