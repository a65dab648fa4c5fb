#include "platform/local_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

namespace qv::platform {
namespace {

// Days from 1970-01-01 to the date, in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The local time and its offset name one moment: taken back to UTC, it is the system's now.
TEST(LocalTimeNow, LocalTimeLessItsOffsetIsUtcNow) {
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  const ZonedTime t = LocalTimeNow();
  const int64_t after = static_cast<int64_t>(std::time(nullptr));
  EXPECT_GE(t.utc_offset_minutes, -14 * 60);
  EXPECT_LE(t.utc_offset_minutes, 14 * 60);
  const int64_t local_seconds =
      DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
  const int64_t utc = local_seconds - t.utc_offset_minutes * 60;
  EXPECT_GE(utc, before);
  EXPECT_LE(utc, after);
}

}  // namespace
}  // namespace qv::platform
