#pragma once

#include <optional>
#include <string>

#include "jobs/job_context.h"
#include "jobs/job_session.h"

namespace qv {

// The pause between two connection attempts of a job.
inline constexpr int64_t kConnectPauseMs = 3000;

// A job's one way to the device: the front end's device search, then the job's session (the port
// opened, the progress dialog shown in its connecting state), then the connection wait until the
// device answers. Every job, every stage of the service cycle and the commands that only look at
// the device connect through it; what a job does between the search and the session (a file
// dialog) stays the job's own. The session lasts as long as the door: a job declares its working
// buffers after its door, so they are released before the dialog goes and the port is closed.
class DeviceDoor {
 public:
  explicit DeviceDoor(JobContext& ctx) : ctx_(ctx) {}
  DeviceDoor(const DeviceDoor&) = delete;
  DeviceDoor& operator=(const DeviceDoor&) = delete;

  // The front end's device search; false when the device was not found, which the search has
  // already told the user.
  bool FindPort();
  // Opens the session and waits until the device answers: Identify (ReplyTimeout 100) until it
  // does; after a failed attempt the pending window messages are processed once and Cancelled is
  // read, then the port is reopened and 3000 ms pass before the next attempt. With
  // process_messages the pending window messages are processed once as soon as the dialog is
  // shown. False when the user cancelled the wait.
  bool Connect(bool process_messages);
  // Both, for a job with nothing between them.
  bool Open(bool process_messages) { return FindPort() && Connect(process_messages); }

  // The device once it has answered, with the progress dialog the job shows.
  ConnectedDevice& Device() { return *device_; }
  // How the job ended when the door did not open: the device was not found, or the wait was
  // cancelled, with the last attempt's failure.
  JobResult NotOpened() const { return {closed_by_, connect_failure_}; }
  // The job's result with the failure text of the last connection attempt that the device did
  // not answer (empty when the first one succeeded), which the CLI reports when its connection
  // time runs out.
  JobResult Finish(JobResult result) const;
  const std::string& ConnectFailure() const { return connect_failure_; }

 private:
  JobContext& ctx_;
  std::optional<JobSession> session_;
  std::optional<ConnectedDevice> device_;
  JobOutcome closed_by_ = JobOutcome::kNotFound;
  std::string connect_failure_;
};

}  // namespace qv
