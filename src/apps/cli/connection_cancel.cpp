/*
 * Tracks the job's phase so that Ctrl-C or the --connect-timeout deadline stops only the
 * connection phase, and makes sleeps during that phase end early once it must stop.
 */
#include "apps/cli/connection_cancel.h"

namespace qv::cli {

void ConnectionCancel::Enter(JobPhase phase) {
  if (phase == phase_) return;
  // The flags are latched while phase_ is still kConnecting, because TimedOut reads false as soon
  // as it is not.
  if (phase_ == JobPhase::kConnecting) {
    if (Interrupted()) interrupted_while_connecting_ = true;
    if (TimedOut()) timed_out_while_connecting_ = true;
  }
  if (phase == JobPhase::kConnecting) deadline_ = clock_.NowMs() + timeout_ms_;
  phase_ = phase;
  if (listener_) listener_(phase);
}

bool ConnectionCancel::TimedOut() const {
  return Connecting() && timeout_ms_ > 0 && clock_.NowMs() >= deadline_;
}

bool ConnectionCancel::ShouldStop() const {
  if (Connecting()) return Interrupted() || TimedOut();
  return interrupted_while_connecting_;
}

void InterruptibleClock::SleepMs(int64_t ms) {
  if (!cancel_.Connecting()) {
    base_.SleepMs(ms);
    return;
  }
  platform::SleepUnless(base_, ms, kSliceMs, [this] { return cancel_.ShouldStop(); });
}

}  // namespace qv::cli
