/*
 * Waits for the operator to unplug and re-plug a device. ReplugWait polls a look callback until
 * the device first stops answering and then answers again, then pauses for the settle time before
 * reporting it back. Every sleep is cut short by the interrupt flag. DeviceAnswers is one such
 * look: it finds the port, through the automatic search when a registry is given, and sends
 * Identify.
 */
#include "apps/cli/replug_wait.h"

#include "apps/cli/ports_listing.h"
#include "apps/cli/quiet_messages.h"
#include "common/exception.h"
#include "link/KV_RS232.h"
#include "link/device_commands.h"
#include "link/protocol.h"
#include "platform/clock.h"
#include "platform/message_pump.h"

namespace qv::cli {
ReplugWait::ReplugWait(Look look, platform::Clock& clock, const std::atomic<bool>& interrupted,
                       StageSink stage, Settings settings)
    : look_(std::move(look)),
      clock_(clock),
      interrupted_(interrupted),
      stage_(std::move(stage)),
      settings_(settings) {}

bool ReplugWait::Sleep(int64_t ms) {
  return platform::SleepUnless(clock_, ms, platform::kWaitSliceMs,
                               [this] { return interrupted_.load(); });
}

ReplugOutcome ReplugWait::Run() {
  stage_(texts::kReplugUnplug);
  platform::Deadline deadline(clock_, settings_.limit_ms);
  bool gone = false;
  for (;;) {
    if (interrupted_) return ReplugOutcome::kInterrupted;
    bool answers = look_();
    // The flag is read again after the look, because a look can take a while, and a Ctrl-C during
    // it must not be taken as the device leaving or returning.
    if (interrupted_) return ReplugOutcome::kInterrupted;
    // The device must be seen gone before an answer counts. Answers before that only mean it has
    // not been unplugged yet, and kReplugGone is staged once.
    if (!gone && !answers) {
      gone = true;
      stage_(texts::kReplugGone);
    } else if (gone && answers) {
      break;
    }
    // A limit of 0 means no deadline. The deadline is checked only after the look, so a return
    // seen on the last look still wins.
    if (settings_.limit_ms > 0 && deadline.Passed()) return ReplugOutcome::kTimedOut;
    if (!Sleep(settings_.poll_ms)) return ReplugOutcome::kInterrupted;
  }
  stage_(SettleStageText(settings_.settle_ms));
  if (!Sleep(settings_.settle_ms)) return ReplugOutcome::kInterrupted;
  return ReplugOutcome::kBack;
}

std::string SettleStageText(int64_t settle_ms) {
  // For example, 1500 gives "1" and rest 500, trimmed to "5", so "1.5". 1050 gives rest "50",
  // padded to "050" and trimmed to "05", so "1.05". Whole seconds print no decimal.
  std::string seconds = std::to_string(settle_ms / 1000);
  if (int64_t rest = settle_ms % 1000) {
    std::string digits = std::to_string(rest);
    digits.insert(0, 3 - digits.size(), '0');
    digits.erase(digits.find_last_not_of('0') + 1);
    seconds += "." + digits;
  }
  return texts::kReplugBack + seconds + texts::kReplugBackEnd;
}

bool DeviceAnswers(platform::SerialPlatform& serial, platform::DeviceRegistry* registry, int port,
                   platform::Clock& clock, LinkObserver* observer) {
  // With a registry, the port passed in is replaced by the one the search picks now, so a device
  // that came back on another port is still the one asked.
  if (registry) {
    AutoPick pick = SearchAsAutoWould(serial, *registry, clock);
    if (pick.kind != AutoPick::Kind::kPort) return false;
    port = pick.number;
  }
  QuietMessages quiet;
  platform::NullMessagePump pump;
  TKV_RS link(serial, quiet, clock, pump);
  link.SetObserver(observer);
  if (!link.IsPresent(port)) return false;
  link.OpenPort(port);
  if (!link.PortOpen) return false;
  link.SetBaudRate(device::kBaudRate);
  // Any Exception from Identify counts as the device not answering.
  try {
    device::Identify(link);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace qv::cli
