/*
 * Makes the safety copy an upload takes before flashing. WriteSafetyCopy reads the settings image,
 * encodes it as a settings file, writes it under a date-and-time name that includes the second,
 * and then trims the folder. SafetyCopyOrderOf turns a file name back into a sortable list of
 * numbers. TrimSafetyCopies uses it both to tell which files are copies and to order them oldest
 * first. SafetyCopyName and SafetyCopyOrderOf must agree on the extension and on the underscore
 * between fields.
 */
#include "jobs/safety_copy.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "common/exception.h"
#include "jobs/file_io.h"
#include "jobs/job_texts.h"
#include "jobs/settings_blocks.h"
#include "jobs/settings_file.h"
#include "platform/error_text.h"
#include "platform/ini_file.h"
#include "platform/output_file.h"

namespace qv {
namespace {

constexpr std::string_view kExtension = ".prmz";
constexpr const char* kIniSection = "Common";
constexpr const char* kIniKey = "SafetyCopy";

// The digits of a name's field as a number; nothing when the field is empty, holds anything but
// digits, or is longer than `max_digits`.
std::optional<int> FieldNumber(std::string_view field, size_t max_digits) {
  // The digit cap keeps the int from overflowing: six digits reach at most 999999.
  if (field.empty() || field.size() > max_digits) return std::nullopt;
  int value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

bool SafetyCopyWanted(const TIniFile& ini) {
  return ini.ReadBool(kIniSection, kIniKey, true);
}

std::string SafetyCopyName(const LocalDateTime& value) {
  std::string name = SettingsFileName(value);
  // Cuts the extension off SettingsFileName's name and adds the second before it, so a name ending
  // in "_05.prmz" becomes one ending in "_05_59.prmz" for second 59.
  name.erase(name.size() - kExtension.size());
  return name + "_" + TwoDigits(static_cast<uint16_t>(value.second)) + std::string(kExtension);
}

std::optional<SafetyCopyOrder> SafetyCopyOrderOf(std::string_view file_name) {
  if (!file_name.ends_with(kExtension)) return std::nullopt;
  file_name.remove_suffix(kExtension.size());
  std::vector<std::string_view> fields;
  // Splits at every underscore. A name without one is a single field, and an empty field between
  // two underscores is kept so that FieldNumber refuses it.
  for (size_t start = 0;;) {
    size_t end = file_name.find('_', start);
    fields.push_back(file_name.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // Year, month, day, hour, minute, second, and the number of a name that was taken.
  if (fields.size() != 6 && fields.size() != 7) return std::nullopt;
  SafetyCopyOrder order;
  for (size_t i = 0; i < fields.size(); ++i) {
    // The year and the taken-name number may have one to six digits; each of the other five fields
    // needs exactly two. A backup's name has only five fields and fails the count above.
    bool year_or_number = i == 0 || i == 6;
    if (!year_or_number && fields[i].size() != 2) return std::nullopt;
    auto n = FieldNumber(fields[i], year_or_number ? 6 : 2);
    if (!n) return std::nullopt;
    order.fields.push_back(*n);
  }
  // A plain name counts as number 1, so it sorts before its "_2", "_3" siblings of the same
  // second; an explicit "_0" or "_1" is refused.
  if (fields.size() == 6) {
    order.fields.push_back(1);
  } else if (order.fields[6] < 2) {
    return std::nullopt;
  }
  return order;
}

std::vector<std::filesystem::path> TrimSafetyCopies(const std::filesystem::path& folder,
                                                    size_t keep) {
  std::vector<std::pair<SafetyCopyOrder, std::filesystem::path>> copies;
  std::error_code ec;
  for (std::filesystem::path& file : platform::FilesInFolder(folder, ec)) {
    auto order = SafetyCopyOrderOf(PathText(file.filename()));
    if (order) copies.emplace_back(std::move(*order), std::move(file));
  }
  std::vector<std::filesystem::path> removed;
  if (copies.size() <= keep) return removed;
  // Pairs compare by order first, and the field vectors compare element by element: oldest date
  // and time first, then lower number.
  std::sort(copies.begin(), copies.end());
  // Visits the first size minus keep entries, e.g. 23 copies with keep 20 visit indices 0 to 2;
  // keep 0 visits them all.
  for (size_t i = 0; i + keep < copies.size(); ++i) {
    if (!platform::RemoveFile(copies[i].second)) removed.push_back(copies[i].second);
  }
  return removed;
}

std::filesystem::path WriteSafetyCopy(DeviceRequests& link, ProgressDialog& progress,
                                      uint16_t version, const std::filesystem::path& folder,
                                      const LocalTimeSource& local_time,
                                      std::optional<size_t> keep) {
  std::vector<uint8_t> file = EncodeSettingsFile(version, ReadSettingsImage(link, progress));
  // An empty folder is the current one, which is there.
  if (std::error_code ec = folder.empty() ? std::error_code() : platform::CreateFolders(folder)) {
    throw Exception(texts::kCannotWriteFile + PathText(folder) + ": " + platform::ErrorText(ec),
                    ec);
  }
  std::filesystem::path written =
      WriteFileUnderFreeName(folder / SafetyCopyName(local_time()), file);
  // Trimming runs after the write, so the new copy is counted, and as the newest it stays whenever
  // keep is at least 1.
  if (keep) TrimSafetyCopies(folder, *keep);
  return written;
}

}  // namespace qv
