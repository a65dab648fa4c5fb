/*
 * Carries out Deadline's sliced waits: each sleep lasts the smaller of one slice and what is left,
 * and SleepUnless asks stop() before every slice.
 */
#include "platform/clock.h"

#include <algorithm>

namespace qv::platform {

int64_t Deadline::RemainingMs() const {
  return std::max<int64_t>(0, at_ms_ - clock_->NowMs());
}

int64_t Deadline::SliceMs(int64_t slice_ms) const {
  int64_t left = RemainingMs();
  return slice_ms > 0 ? std::min(slice_ms, left) : left;
}

void Deadline::SleepSlice(int64_t slice_ms) const {
  int64_t ms = SliceMs(slice_ms);
  if (ms > 0) clock_->SleepMs(ms);
}

bool SleepUnless(Clock& clock, int64_t ms, int64_t slice_ms, const std::function<bool()>& stop) {
  Deadline deadline(clock, ms);
  while (!deadline.Passed()) {
    if (stop()) return false;
    deadline.SleepSlice(slice_ms);
  }
  // Asked once more after the last slice, so a stop that comes late still returns false.
  return !stop();
}

}  // namespace qv::platform
