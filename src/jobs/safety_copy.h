#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/date_time_text.h"

namespace qv {

class TIniFile;
class DeviceRequests;
class ProgressDialog;

// A firmware upload ends by writing the reset marker, after which the device's settings are
// gone. So before its first page an upload reads the settings as a backup does and keeps them
// as a settings file in a folder of safety copies of its own; the newest of them are kept.
inline constexpr size_t kSafetyCopiesKept = 20;

// Whether the program's ini file leaves the safety copy on: the key SafetyCopy of the section
// "Common", 0 turning it off for the desktop programs and the CLI alike. A user or support sets
// it; the programs never write it.
bool SafetyCopyWanted(const TIniFile& ini);

// How an upload makes its safety copy.
struct SafetyCopySettings {
  std::filesystem::path folder;
  // What happens when the copy cannot be made: the desktop programs ask whether to go on without
  // one (a device whose settings store is broken must still be re-flashable); the CLI stops and
  // says how to go on without one.
  enum class OnFailure { kAsk, kStop };
  OnFailure on_failure = OnFailure::kAsk;
  // How many copies the folder keeps after a new one; nothing: none is removed.
  std::optional<size_t> keep = kSafetyCopiesKept;
};

// The name of a safety copy: the date and time to the second, as a backup's name has them to
// the minute ("2026_02_03_09_05_59.prmz").
std::string SafetyCopyName(const LocalDateTime& value);

// Where a file name stands among the safety copies: its date and time, then its number (1 for the
// plain name, n for "_n"). Nothing for a name that is not a safety copy's, a backup's among them.
struct SafetyCopyOrder {
  std::vector<int> fields;  // year, month, day, hour, minute, second, number
  auto operator<=>(const SafetyCopyOrder&) const = default;
};
std::optional<SafetyCopyOrder> SafetyCopyOrderOf(std::string_view file_name);

// Removes the oldest safety copies in the folder so that `keep` remain; files whose names are not
// a safety copy's are never touched. A copy that cannot be removed stays (it is tried again after
// the next upload). Returns the files removed.
std::vector<std::filesystem::path> TrimSafetyCopies(const std::filesystem::path& folder,
                                                    size_t keep = kSafetyCopiesKept);

// Reads the device's settings (blocks 1 to 127) and writes them, behind the version word, as a new
// settings file in the folder (made when missing) under SafetyCopyName of the local time when the
// reading finished ("_2", "_3", ... when that is taken), then trims the folder to `keep` copies
// (nothing: none is removed). Returns the file written; a failed read or write raises Exception
// with its text.
std::filesystem::path WriteSafetyCopy(DeviceRequests& link, ProgressDialog& progress,
                                      uint16_t version, const std::filesystem::path& folder,
                                      const LocalTimeSource& local_time,
                                      std::optional<size_t> keep = kSafetyCopiesKept);

}  // namespace qv
