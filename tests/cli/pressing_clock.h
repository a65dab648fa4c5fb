#pragma once

#include <atomic>
#include <cstdint>

#include "platform/fake/fake_serial.h"

namespace qv::cli {

// A virtual clock that presses Ctrl-C (sets the flag) once a sleep has carried it to `at_ms`.
class PressingClock final : public platform::Clock {
 public:
  PressingClock(platform::fake::VirtualClock& inner, std::atomic<bool>& flag, int64_t at_ms)
      : inner_(inner), flag_(flag), at_ms_(at_ms) {}

  int64_t NowMs() override { return inner_.NowMs(); }
  void SleepMs(int64_t ms) override {
    inner_.SleepMs(ms);
    if (at_ms_ >= 0 && inner_.NowMs() >= at_ms_) flag_ = true;
  }

 private:
  platform::fake::VirtualClock& inner_;
  std::atomic<bool>& flag_;
  int64_t at_ms_;
};

}  // namespace qv::cli
