/*
 * Calls Identify in a loop until the device answers, moving the UI from its connecting phase to
 * its on-device phase. After each failed attempt it keeps the error text, lets pending window
 * messages run, checks for cancel, reactivates the link and pauses.
 */
#include "jobs/connection.h"

#include "common/exception.h"
#include "jobs/job_ui.h"
#include "link/KV_RS232.h"
#include "platform/clock.h"

namespace qv {

std::optional<device::Identity> WaitForDevice(TKV_RS& link, JobUI& ui, ProgressDialog& progress,
                                              platform::Clock& clock, std::string* last_failure) {
  ui.EnterPhase(JobPhase::kConnecting);
  for (;;) {
    try {
      device::Identity identity = device::Identify(link);
      ui.EnterPhase(JobPhase::kOnDevice);
      return identity;
    } catch (const Exception& e) {
      // The device is not there yet: no message, try again after the pause.
      if (last_failure) *last_failure = e.what();
    }
    ui.ProcessMessages();
    // Cancel is read only between attempts, so a click takes effect after the current Identify
    // ends.
    if (progress.Cancelled()) return std::nullopt;
    link.SetActive(true);
    clock.SleepMs(kConnectPauseMs);
  }
}

}  // namespace qv
