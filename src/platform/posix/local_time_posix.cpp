#include <time.h>

#include "platform/local_time.h"

namespace qv::platform {

ZonedTime LocalTimeNow() {
  const time_t now = ::time(nullptr);
  struct tm local {};
  ::localtime_r(&now, &local);
  ZonedTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  // tm_gmtoff is seconds east of UTC, summer time included.
  t.utc_offset_minutes = static_cast<int>(local.tm_gmtoff / 60);
  return t;
}

}  // namespace qv::platform
