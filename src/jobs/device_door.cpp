#include "jobs/device_door.h"

#include "common/exception.h"
#include "jobs/job_ui.h"
#include "link/device_requests.h"
#include "platform/clock.h"

namespace qv {
namespace {

// Identify until the device answers; nothing when the user cancelled. The job is in its
// connecting phase while it waits and on the device once it has answered.
std::optional<device::Identity> WaitForDevice(JobContext& ctx, ProgressDialog& progress,
                                              std::string& last_failure) {
  ctx.ui->EnterPhase(JobPhase::kConnecting);
  for (;;) {
    try {
      device::Identity identity = device::Identify(ctx.link);
      ctx.ui->EnterPhase(JobPhase::kOnDevice);
      return identity;
    } catch (const Exception& e) {
      // The device is not there yet: no message, try again after the pause.
      last_failure = e.what();
    }
    ctx.ui->ProcessMessages();
    if (progress.Cancelled()) return std::nullopt;
    ctx.link.SetActive(true);
    ctx.clock.SleepMs(kConnectPauseMs);
  }
}

}  // namespace

bool DeviceDoor::FindPort() {
  closed_by_ = JobOutcome::kNotFound;
  return ctx_.FindDevicePort();
}

bool DeviceDoor::Connect(bool process_messages) {
  closed_by_ = JobOutcome::kCancelled;
  device_.reset();
  session_.reset();
  session_.emplace(ctx_.link);
  ProgressDialog& progress = session_->ShowProgress(*ctx_.ui);
  if (process_messages) ctx_.ui->ProcessMessages();
  std::optional<device::Identity> identity = WaitForDevice(ctx_, progress, connect_failure_);
  if (!identity) return false;
  device_.emplace(ConnectedDevice{progress, *identity});
  return true;
}

JobResult DeviceDoor::Finish(JobResult result) const {
  result.connect_failure = connect_failure_;
  return result;
}

}  // namespace qv
