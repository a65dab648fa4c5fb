/*
 * Formats a local date and time, a backup file name derived from them, and millisecond counts as
 * seconds of text. LocalNow fills the same struct from the system clock.
 */
#include "jobs/date_time_text.h"

#include <ctime>

namespace qv {

std::string TwoDigits(uint16_t value) {
  std::string text = std::to_string(value);
  // Only one-character text is padded: 7 gives "07", and 123 stays "123".
  return text.size() == 1 ? "0" + text : text;
}

std::string DateTimeText(const LocalDateTime& value) {
  auto two = [](int v) { return TwoDigits(static_cast<uint16_t>(v)); };
  return std::to_string(value.year) + "." + two(value.month) + "." + two(value.day) + " " +
         two(value.hour) + ":" + two(value.minute);
}

std::string SettingsFileName(const LocalDateTime& value) {
  std::string name = DateTimeText(value);
  for (char& c : name) {
    if (c == '.' || c == ':' || c == ' ') c = '_';
  }
  return name + ".prmz";
}

LocalDateTime LocalNow() {
  std::time_t now = std::time(nullptr);
  // Everything runs on the one user-interface thread, so the shared result of localtime is safe.
  const std::tm* tm = std::localtime(&now);
  LocalDateTime out;
  // If localtime fails, the struct's defaults come back: year 0, January 1, 00:00:00.
  if (!tm) return out;
  out.year = tm->tm_year + 1900;
  out.month = tm->tm_mon + 1;
  out.day = tm->tm_mday;
  out.hour = tm->tm_hour;
  out.minute = tm->tm_min;
  out.second = tm->tm_sec;
  return out;
}

std::string SecondsText(int64_t ms) {
  std::string seconds = std::to_string(ms / 1000);
  if (int64_t rest = ms % 1000) {
    std::string digits = std::to_string(rest);
    // The remainder is padded to three digits, then its trailing zeros are cut. For 1250 ms, "250"
    // becomes "25" and gives "1.25". For 5 ms, "005" gives "0.005".
    digits.insert(0, 3 - digits.size(), '0');
    digits.erase(digits.find_last_not_of('0') + 1);
    seconds += "." + digits;
  }
  return seconds;
}

std::string SecondsOneDecimal(int64_t ms) {
  // Rounded half up, in whole numbers: a double's 61.25 would print as 61.2.
  const int64_t tenths = (ms + 50) / 100;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

}  // namespace qv
