#pragma once

#include <memory>
#include <string>

#include "link/device_commands.h"

namespace qv {

class DeviceRequests;
class JobUI;
class ProgressDialog;

// The open port and the progress dialog of one running job, or of a sequence of jobs that share
// them. Creating it opens the port (SetActive(true), then the job's baud rate); destroying it is
// the job's clean-up on every way out: the dialog is destroyed, then the port is closed. A job
// declares its working buffers after its session, so they are released first, and shows its
// closing messages before it returns, so they appear while the dialog is still on screen and the
// port still open.
class JobSession {
 public:
  explicit JobSession(DeviceRequests& link);
  ~JobSession();
  JobSession(const JobSession&) = delete;
  JobSession& operator=(const JobSession&) = delete;

  // Creates and shows the progress dialog in its connecting state: Cancel visible, the label
  // "Не могу подключиться к МК...", the gauge hidden. The job is in its connecting phase from here
  // until the device answers, and idle again when the session ends.
  ProgressDialog& ShowProgress(JobUI& ui);

 private:
  DeviceRequests& link_;
  JobUI* ui_ = nullptr;
  std::unique_ptr<ProgressDialog> progress_;
};

// The device of a running job once it has answered: what it said it is, and the progress dialog
// the job shows. The parts of a job that work on the device take it, so that a sequence (the
// service cycle) can run them one after another on one session.
struct ConnectedDevice {
  ProgressDialog& progress;
  device::Identity identity;
};

// Starts a working stage: the label, the gauge at 0 and shown, then (when asked) the pending
// window messages processed once so that the dialog is repainted.
void StartStage(ProgressDialog& progress, JobUI& ui, const std::string& label,
                bool process_messages);

}  // namespace qv
