#include <cstdint>

#include "platform/local_time.h"
#include "platform/win32/windows_api.h"

namespace qv::platform {
namespace {

int64_t Ticks(const FILETIME& t) {
  return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

}  // namespace

ZonedTime LocalTimeNow() {
  // One reading of the clock, turned into local time with the bias in force now (summer time
  // included); the offset is the difference of the two.
  FILETIME utc{};
  FILETIME local{};
  ::GetSystemTimeAsFileTime(&utc);
  ::FileTimeToLocalFileTime(&utc, &local);
  SYSTEMTIME st{};
  ::FileTimeToSystemTime(&local, &st);
  constexpr int64_t kTicksPerMinute = 60LL * 10000000LL;
  ZonedTime t;
  t.year = st.wYear;
  t.month = st.wMonth;
  t.day = st.wDay;
  t.hour = st.wHour;
  t.minute = st.wMinute;
  t.second = st.wSecond;
  t.utc_offset_minutes = static_cast<int>((Ticks(local) - Ticks(utc)) / kTicksPerMinute);
  return t;
}

}  // namespace qv::platform
