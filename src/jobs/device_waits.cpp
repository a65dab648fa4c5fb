#include "jobs/device_waits.h"

#include "jobs/date_time_text.h"
#include "jobs/job_texts.h"

namespace qv {

DeviceWatch::DeviceWatch(Look look, platform::Clock& clock, std::function<bool()> cancelled,
                         StageSink stage, int64_t poll_ms)
    : look_(std::move(look)),
      clock_(clock),
      cancelled_(std::move(cancelled)),
      stage_(std::move(stage)),
      poll_ms_(poll_ms) {}

bool DeviceWatch::Pause(int64_t ms) {
  return platform::SleepUnless(clock_, ms, kSliceMs, [this] { return Cancelled(); });
}

WaitOutcome DeviceWatch::Until(bool answers, const std::string& stage,
                               const std::optional<platform::Deadline>& limit, bool pause_first) {
  stage_(stage);
  if (pause_first && !Pause(poll_ms_)) return WaitOutcome::kCancelled;
  for (;;) {
    if (Cancelled()) return WaitOutcome::kCancelled;
    bool now = look_();
    if (Cancelled()) return WaitOutcome::kCancelled;
    if (now == answers) return WaitOutcome::kDone;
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
  return Pause(ms) ? WaitOutcome::kDone : WaitOutcome::kCancelled;
}

WaitOutcome WaitForReplug(DeviceWatch& watch, int64_t limit_ms, int64_t settle_ms) {
  std::optional<platform::Deadline> limit;
  if (limit_ms > 0) limit.emplace(watch.Clock(), limit_ms);
  WaitOutcome outcome = watch.UntilGone(texts::kReplugUnplug, limit);
  if (outcome == WaitOutcome::kDone) {
    outcome = watch.UntilBack(texts::kReplugGone, limit, /*after_a_look=*/true);
  }
  if (outcome == WaitOutcome::kDone) outcome = watch.Settle(SettleStageText(settle_ms), settle_ms);
  return outcome;
}

std::string SettleStageText(int64_t settle_ms) {
  return texts::kReplugBack + SecondsText(settle_ms) + texts::kReplugBackEnd;
}

}  // namespace qv
