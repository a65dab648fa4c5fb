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
  // Told how far a timed wait has come, in whole tenths of its time (0, 10, ... 100 percent), and
  // nothing when a wait without a known end (for the device to go or to come) begins.
  using GaugeSink = std::function<void(std::optional<int> percent)>;
  // Whether the device's port is there now, found out without a word to the device.
  using Presence = std::function<bool()>;

  static constexpr int64_t kDefaultPollMs = 250;
  // How often a pause looks at the cancel predicate.
  static constexpr int64_t kSliceMs = platform::kWaitSliceMs;
  // How often the countdown after an upload looks whether the port is still there.
  static constexpr int64_t kPresencePollMs = 100;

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
  // The device's own time after an upload, while it resets its settings store: nothing is sent,
  // and only whether its port is there is watched (present, every kPresencePollMs). Shows
  // texts::kResetWait with the whole seconds left, again as each one passes. kDone when ms have
  // passed, or at once when the port has gone, and then gone_after_ms says when (the device was
  // pulled before its time was up).
  WaitOutcome Countdown(int64_t ms, const Presence& present, std::optional<int64_t>& gone_after_ms);

  // The same watch shown through other sinks (a progress dialog's label and gauge), stopping
  // also when `stop_too` says so.
  DeviceWatch Through(StageSink stage, GaugeSink gauge, std::function<bool()> stop_too) const;

  platform::Clock& Clock() { return *clock_; }
  // Whether the cancel predicate says to stop.
  bool Cancelled() const { return cancelled_ && cancelled_(); }

 private:
  WaitOutcome Until(bool answers, const std::string& stage,
                    const std::optional<platform::Deadline>& limit, bool pause_first);
  // Sleeps for ms, or less when the cancel predicate says so; false then. A timed wait's pause
  // tells the gauge how far it has come.
  bool Pause(int64_t ms, bool timed = false);
  void Gauge(std::optional<int> percent) const {
    if (gauge_) gauge_(percent);
  }

  Look look_;
  platform::Clock* clock_;
  std::function<bool()> cancelled_;
  StageSink stage_;
  int64_t poll_ms_;
  GaugeSink gauge_;
};

// The re-plug in place of the restore's question: until the device is unplugged, until it is
// plugged back in (one time limit for both; 0: none), then the settle time, each with its stage
// text ("Отключите МК от USB, ...", "МК отключён. ...", "МК подключён. Ожидание 10 с...").
WaitOutcome WaitForReplug(DeviceWatch& watch, int64_t limit_ms, int64_t settle_ms);

// The settle stage's text: "МК подключён. Ожидание 10 с..." (1.5 s as "1.5").
std::string SettleStageText(int64_t settle_ms);

// The countdown's text after an upload: "Производится сброс настроек МК. Подождите 10 с..." (the
// spaces around the number no-break ones).
std::string ResetStageText(int64_t seconds_left);

// The device's own time after an upload: the upload's closing text tells the user to unplug the
// device only 10 s after it, while it resets its settings store.
inline constexpr int64_t kDeviceResetMs = 10000;

}  // namespace qv
