#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "jobs/job_ui.h"
#include "platform/clock.h"

namespace qv::cli {

// Whether a first Ctrl-C stops the command at once while a job is in this phase. It does, except
// while the job works on the device: a half-written device is worse than a slow one. There the
// first press is remembered and the command stops when that work is done (a single job: when it
// ends; the service cycle: at the end of its stage), and a second press ends the program at once.
constexpr bool StopsAtOnce(JobPhase phase) {
  return phase != JobPhase::kOnDevice;
}

// When the connection phase of a command must stop: on Ctrl-C, or when --connect-timeout has
// run out.
class ConnectionCancel {
 public:
  // timeout_ms 0: no time limit, only Ctrl-C stops the connection phase.
  ConnectionCancel(platform::Clock& clock, const std::atomic<bool>& interrupted, int64_t timeout_ms)
      : clock_(clock), interrupted_(interrupted), timeout_ms_(timeout_ms) {}

  // The job enters a phase, as it says itself (JobUI::EnterPhase). Entering the connecting phase
  // starts the time limit; leaving it, a Ctrl-C or a time-out that came before stays seen.
  void Enter(JobPhase phase);

  // Told of every change of phase.
  void SetPhaseListener(std::function<void(JobPhase)> listener) { listener_ = std::move(listener); }

  JobPhase CurrentPhase() const { return phase_; }
  bool Connecting() const { return phase_ == JobPhase::kConnecting; }
  bool Interrupted() const { return interrupted_.load(); }
  bool TimedOut() const;
  // Whether the job should stop: while connecting on Ctrl-C or time-out; after that only when
  // Ctrl-C came while the job was still connecting.
  bool ShouldStop() const;
  // Whether the time limit ran out while the job was still connecting.
  bool RanOutOfTime() const { return timed_out_while_connecting_ || TimedOut(); }

 private:
  platform::Clock& clock_;
  const std::atomic<bool>& interrupted_;
  int64_t timeout_ms_;
  int64_t deadline_ = 0;
  JobPhase phase_ = JobPhase::kIdle;
  bool interrupted_while_connecting_ = false;
  bool timed_out_while_connecting_ = false;
  std::function<void(JobPhase)> listener_;
};

// The clock that the link and the jobs use: the system clock, except that a sleep during the
// connection phase ends early once that phase must stop, so Ctrl-C during the 3000 ms pause
// between connection attempts takes effect at once.
class InterruptibleClock final : public platform::Clock {
 public:
  // How often a long sleep looks at the stop condition.
  static constexpr int64_t kSliceMs = platform::kWaitSliceMs;

  InterruptibleClock(platform::Clock& base, const ConnectionCancel& cancel)
      : base_(base), cancel_(cancel) {}

  int64_t NowMs() override { return base_.NowMs(); }
  void SleepMs(int64_t ms) override;

 private:
  platform::Clock& base_;
  const ConnectionCancel& cancel_;
};

}  // namespace qv::cli
