#pragma once

namespace qv::platform {

// A local calendar date and time of day with its distance from UTC, so that records written on
// machines in different time zones, or across a change to summer time, still order and compare.
struct ZonedTime {
  int year = 1970;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..60
  // Local time minus UTC, in minutes: 180 in Moscow, -300 in New York in winter.
  int utc_offset_minutes = 0;
};

// The system's local time now, to the second, with the offset in force now.
ZonedTime LocalTimeNow();

}  // namespace qv::platform
