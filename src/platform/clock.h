#pragma once

#include <cstdint>
#include <functional>

namespace qv::platform {

// The system's millisecond tick counter, 64 bits wide so that deadlines never wrap.
class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic milliseconds since an arbitrary start.
  virtual int64_t NowMs() = 0;
  // Blocks the calling thread for the given milliseconds (0 or less returns at once).
  virtual void SleepMs(int64_t ms) = 0;
};

// The real monotonic clock of the operating system.
Clock& SystemClock();

// How long one slice of a sliced wait lasts at most: the waits that look at Ctrl-C, a Cancel
// button or window messages in between look this often.
inline constexpr int64_t kWaitSliceMs = 10;

// A moment on a clock that a wait must not pass. Every wait that sleeps in slices (to look at
// Ctrl-C, a Cancel button or window messages in between) counts its time through one of these,
// so "now + ms, then sleep the smaller of a slice and what is left" is written once.
class Deadline {
 public:
  // ms from now; 0 or less has passed already.
  Deadline(Clock& clock, int64_t ms) : clock_(&clock), at_ms_(clock.NowMs() + ms) {}

  // The moment itself, on the clock's scale.
  int64_t AtMs() const { return at_ms_; }
  // What is left, never below 0.
  int64_t RemainingMs() const;
  // Whether the moment has come.
  bool Passed() const { return clock_->NowMs() >= at_ms_; }
  // The smaller of slice_ms and what is left (all that is left when slice_ms is 0 or less): how
  // long the next slice of a wait may block.
  int64_t SliceMs(int64_t slice_ms) const;
  // Sleeps SliceMs(slice_ms); returns at once when the moment has come.
  void SleepSlice(int64_t slice_ms) const;

 private:
  Clock* clock_;
  int64_t at_ms_;
};

// Sleeps ms in slices of at most slice_ms and looks at stop() before each slice, so that a stop
// request is seen within a slice. Returns false when stop() said so (also when it says so at the
// end), true when the whole time has passed.
bool SleepUnless(Clock& clock, int64_t ms, int64_t slice_ms, const std::function<bool()>& stop);

}  // namespace qv::platform
