#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/clock.h"

namespace qv {

// How a wait for the device ended.
enum class WaitOutcome {
  kDone,       // the device did what was waited for (and the settle time has passed)
  kTimedOut,   // the time limit passed first
  kCancelled,  // the cancel predicate said so
};

// Waits for a device to go away or to come (back), by looking at it every poll_ms, for as long as
// a limit allows and a cancel predicate lets it: the re-plug between an upload and a restore, or
// the change of one device for the next. What a look is comes from the front end (the shell's
// device search and one Identify), as FindDevicePort does; a look writes nothing to the device.
class DeviceWatch {
 public:
  // Whether the device answers now.
  using Look = std::function<bool()>;
  // Told each stage text (the jobs' texts), for the progress lines and the trace.
  using StageSink = std::function<void(const std::string&)>;

  static constexpr int64_t kDefaultPollMs = 250;
  // How often a pause looks at the cancel predicate.
  static constexpr int64_t kSliceMs = platform::kWaitSliceMs;

  DeviceWatch(Look look, platform::Clock& clock, std::function<bool()> cancelled, StageSink stage,
              int64_t poll_ms = kDefaultPollMs);

  // Shows the stage text, then looks until the device no longer answers (its port is gone, or it
  // is silent). limit: the moment the wait gives up; nothing: no limit.
  WaitOutcome UntilGone(const std::string& stage, const std::optional<platform::Deadline>& limit);
  // Shows the stage text, then looks until the device answers. A device that has only just gone
  // is given a pause before the first look (after_a_look).
  WaitOutcome UntilBack(const std::string& stage, const std::optional<platform::Deadline>& limit,
                        bool after_a_look = false);
  // Shows the stage text and lets ms pass (the device settles after it is plugged in).
  WaitOutcome Settle(const std::string& stage, int64_t ms);

  platform::Clock& Clock() { return clock_; }
  // Whether the cancel predicate says to stop.
  bool Cancelled() const { return cancelled_ && cancelled_(); }

 private:
  WaitOutcome Until(bool answers, const std::string& stage,
                    const std::optional<platform::Deadline>& limit, bool pause_first);
  // Sleeps for ms, or less when the cancel predicate says so; false then.
  bool Pause(int64_t ms);

  Look look_;
  platform::Clock& clock_;
  std::function<bool()> cancelled_;
  StageSink stage_;
  int64_t poll_ms_;
};

// The re-plug in place of the restore's question: until the device is unplugged, until it is
// plugged back in (one time limit for both; 0: none), then the settle time, each with its stage
// text ("Отключите МК от USB, ...", "МК отключён. ...", "МК подключён. Ожидание 10 с...").
WaitOutcome WaitForReplug(DeviceWatch& watch, int64_t limit_ms, int64_t settle_ms);

// The settle stage's text: "МК подключён. Ожидание 10 с..." (1.5 s as "1.5").
std::string SettleStageText(int64_t settle_ms);

}  // namespace qv
