/*
 * Ties a job's port and progress dialog to one object's lifetime: construction opens the port,
 * ShowProgress raises the dialog and records the UI, and destruction undoes both.
 */
#include "jobs/job_session.h"

#include "jobs/job_texts.h"
#include "jobs/job_ui.h"
#include "link/device_requests.h"
#include "link/protocol.h"

namespace qv {

JobSession::JobSession(DeviceRequests& link) : link_(link) {
  link_.SetActive(true);
  link_.SetBaudRate(device::kBaudRate);
}

JobSession::~JobSession() {
  progress_.reset();
  link_.SetActive(false);
  // Only a session that showed progress has a UI to return to idle; the phase changes after the
  // port closes.
  if (ui_) ui_->EnterPhase(JobPhase::kIdle);
}

ProgressDialog& JobSession::ShowProgress(JobUI& ui) {
  ui_ = &ui;
  ui.EnterPhase(JobPhase::kConnecting);
  progress_ = ui.CreateProgress();
  progress_->ShowCancel(true);
  progress_->SetLabel(texts::kConnecting);
  progress_->ShowGauge(false);
  return *progress_;
}

void StartStage(ProgressDialog& progress, JobUI& ui, const std::string& label,
                bool process_messages) {
  progress.SetLabel(label);
  progress.SetGauge(0);
  progress.ShowGauge(true);
  if (process_messages) ui.ProcessMessages();
}

}  // namespace qv
