#pragma once

namespace qv::platform::win32 {

// Asks the system timer for 1 ms resolution for as long as it lives, so that waits and sleeps of
// a few milliseconds last what they ask for rather than a whole timer period (15.6 ms by
// default). The timer functions are winmm's, which is not on the system's list of known
// libraries: it is loaded from the system's folder when first needed, never imported, so that a
// winmm.dll beside the executable is never taken in its place.
class FineTimer {
 public:
  FineTimer();
  ~FineTimer();
  FineTimer(const FineTimer&) = delete;
  FineTimer& operator=(const FineTimer&) = delete;

 private:
  bool granted_ = false;
};

}  // namespace qv::platform::win32
