/*
 * DeviceWatch repeatedly calls a look function and checks a cancel predicate between calls. It
 * reports stage texts and gauge percents through sinks that Through can swap for a progress
 * dialog's. Until serves both UntilGone and UntilBack. Pause sleeps in slices through SleepUnless,
 * and timed pauses also feed the gauge. Countdown watches only the port's presence. WaitForReplug
 * chains gone, back and settle under one shared deadline.
 */
#include "jobs/device_waits.h"

#include <algorithm>

#include "jobs/date_time_text.h"
#include "jobs/job_texts.h"

namespace qv {
namespace {

// How far a timed wait has come, in whole tenths: a 10 s wait's gauge moves once a second.
int TenthsPercent(int64_t passed_ms, int64_t total_ms) {
  // A zero or negative total counts as finished.
  if (total_ms <= 0 || passed_ms >= total_ms) return 100;
  // The value is truncated to whole tenths: 2.5 s of a 10 s wait gives 25000/10000 = 2, shown as
  // 20.
  return static_cast<int>(passed_ms * 10 / total_ms) * 10;
}

}  // namespace

DeviceWatch::DeviceWatch(Look look, platform::Clock& clock, std::function<bool()> cancelled,
                         StageSink stage, int64_t poll_ms)
    : look_(std::move(look)),
      clock_(&clock),
      cancelled_(std::move(cancelled)),
      stage_(std::move(stage)),
      poll_ms_(poll_ms) {}

DeviceWatch DeviceWatch::Through(StageSink stage, GaugeSink gauge,
                                 std::function<bool()> stop_too) const {
  DeviceWatch watch = *this;
  watch.stage_ = std::move(stage);
  watch.gauge_ = std::move(gauge);
  // The copy stops when either the original predicate or stop_too says so. An empty function
  // counts as "no".
  watch.cancelled_ = [first = cancelled_, also = std::move(stop_too)] {
    return (first && first()) || (also && also());
  };
  return watch;
}

bool DeviceWatch::Pause(int64_t ms, bool timed) {
  // An untimed pause leaves the gauge alone.
  if (!timed) return platform::SleepUnless(*clock_, ms, kSliceMs, [this] { return Cancelled(); });
  const int64_t start = clock_->NowMs();
  // Each time SleepUnless consults the predicate, the gauge is updated first and then cancel is
  // checked.
  return platform::SleepUnless(*clock_, ms, kSliceMs, [&] {
    Gauge(TenthsPercent(clock_->NowMs() - start, ms));
    return Cancelled();
  });
}

WaitOutcome DeviceWatch::Until(bool answers, const std::string& stage,
                               const std::optional<platform::Deadline>& limit, bool pause_first) {
  stage_(stage);
  // No percent tells the gauge that this wait has no known end.
  Gauge(std::nullopt);
  if (pause_first && !Pause(poll_ms_)) return WaitOutcome::kCancelled;
  for (;;) {
    // Cancel is checked before and after the look, so a cancel during a slow look wins over its
    // answer.
    if (Cancelled()) return WaitOutcome::kCancelled;
    bool now = look_();
    if (Cancelled()) return WaitOutcome::kCancelled;
    if (now == answers) return WaitOutcome::kDone;
    // The limit is read only after a look that did not match. A device that answers at the last
    // moment still counts as done.
    if (limit && limit->Passed()) return WaitOutcome::kTimedOut;
    if (!Pause(poll_ms_)) return WaitOutcome::kCancelled;
  }
}

WaitOutcome DeviceWatch::UntilGone(const std::string& stage,
                                   const std::optional<platform::Deadline>& limit) {
  return Until(false, stage, limit, false);
}

WaitOutcome DeviceWatch::UntilBack(const std::string& stage,
                                   const std::optional<platform::Deadline>& limit,
                                   bool after_a_look) {
  return Until(true, stage, limit, after_a_look);
}

WaitOutcome DeviceWatch::Settle(const std::string& stage, int64_t ms) {
  stage_(stage);
  Gauge(0);
  bool settled = Pause(ms, /*timed=*/true);
  // The gauge shows 100 only when the full time passed without a cancel.
  if (settled) Gauge(100);
  return settled ? WaitOutcome::kDone : WaitOutcome::kCancelled;
}

WaitOutcome DeviceWatch::Countdown(int64_t ms, const Presence& present,
                                   std::optional<int64_t>& gone_after_ms) {
  gone_after_ms.reset();
  const int64_t start = clock_->NowMs();
  int64_t shown = -1;
  int64_t next_look = start;
  for (;;) {
    const int64_t passed = clock_->NowMs() - start;
    if (passed >= ms) break;
    // The seconds left, rounded up: "10" for the whole first second, "1" for the last.
    const int64_t left = (ms - passed + 999) / 1000;
    // Because shown starts at -1, the first loop always shows the text. After that, the text
    // changes only when the whole seconds change.
    if (left != shown) stage_(ResetStageText(shown = left));
    Gauge(TenthsPercent(passed, ms));
    // start + passed is now. next_look advances one kPresencePollMs step per loop, so after a long
    // slice a look happens on every loop until the schedule catches up.
    if (start + passed >= next_look) {
      if (!present()) {
        gone_after_ms = passed;
        return WaitOutcome::kDone;
      }
      next_look += kPresencePollMs;
    }
    if (Cancelled()) return WaitOutcome::kCancelled;
    // The last sleep is cut to the time left, so the countdown does not overrun ms.
    clock_->SleepMs(std::min(kSliceMs, ms - passed));
  }
  Gauge(100);
  // A cancel that came during the final sleep still yields kCancelled.
  return Cancelled() ? WaitOutcome::kCancelled : WaitOutcome::kDone;
}

WaitOutcome WaitForReplug(DeviceWatch& watch, int64_t limit_ms, int64_t settle_ms) {
  std::optional<platform::Deadline> limit;
  // A limit of 0 or below means no deadline. The single deadline also covers the unplug time, so
  // both waits together stay within limit_ms.
  if (limit_ms > 0) limit.emplace(watch.Clock(), limit_ms);
  WaitOutcome outcome = watch.UntilGone(texts::kReplugUnplug, limit);
  if (outcome == WaitOutcome::kDone) {
    // The device has only just gone, so the first look comes after one poll pause.
    outcome = watch.UntilBack(texts::kReplugGone, limit, /*after_a_look=*/true);
  }
  if (outcome == WaitOutcome::kDone) outcome = watch.Settle(SettleStageText(settle_ms), settle_ms);
  return outcome;
}

std::string SettleStageText(int64_t settle_ms) {
  return texts::kReplugBack + SecondsText(settle_ms) + texts::kReplugBackEnd;
}

std::string ResetStageText(int64_t seconds_left) {
  return texts::kResetWait + std::to_string(seconds_left) + texts::kResetWaitEnd;
}

}  // namespace qv
