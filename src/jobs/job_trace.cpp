/*
 * Writes a desktop job's trace: CreateJobTrace opens a file under an unused dated name,
 * TraceStages wraps the progress dialog so each label also becomes a trace stage, and
 * TraceEndStatus gives the end line's status.
 */
#include "jobs/job_trace.h"

#include "platform/output_file.h"

namespace qv {
namespace {

// A file of that name was there already: another trace of the same second.
constexpr int kNameAttempts = 100;

class TracedProgress final : public ProgressDialog {
 public:
  TracedProgress(std::unique_ptr<ProgressDialog> dialog, TraceWriter& trace)
      : dialog_(std::move(dialog)), trace_(trace) {}

  void SetLabel(const std::string& text) override {
    // The stage goes to the trace before the dialog shows it; every other call passes straight
    // through.
    trace_.Stage(text);
    dialog_->SetLabel(text);
  }
  void SetGauge(int percent) override { dialog_->SetGauge(percent); }
  void ShowGauge(bool visible) override { dialog_->ShowGauge(visible); }
  void ShowCancel(bool visible) override { dialog_->ShowCancel(visible); }
  bool Cancelled() const override { return dialog_->Cancelled(); }

 private:
  std::unique_ptr<ProgressDialog> dialog_;
  TraceWriter& trace_;
};

}  // namespace

std::string TraceFileName(const LocalDateTime& at, std::string_view job, int attempt) {
  std::string name = std::to_string(at.year) + '_' + TwoDigits(static_cast<uint16_t>(at.month)) +
                     '_' + TwoDigits(static_cast<uint16_t>(at.day)) + '_' +
                     TwoDigits(static_cast<uint16_t>(at.hour)) + '_' +
                     TwoDigits(static_cast<uint16_t>(at.minute)) + '_' +
                     TwoDigits(static_cast<uint16_t>(at.second)) + '_' + std::string(job);
  if (attempt > 1) name += '_' + std::to_string(attempt);
  return name + ".trace";
}

std::unique_ptr<TraceWriter> CreateJobTrace(const std::filesystem::path& folder,
                                            std::string_view job, const LocalDateTime& at,
                                            std::filesystem::path& path, std::error_code& ec) {
  // Set before the folder is made, so a failure there still leaves path naming the intended file.
  path = folder / TraceFileName(at, job);
  if ((ec = platform::CreateFolders(folder))) return nullptr;
  for (int attempt = 1; attempt <= kNameAttempts; ++attempt) {
    path = folder / TraceFileName(at, job, attempt);
    auto trace = TraceWriter::Create(path, ec, platform::CreateMode::kNew);
    // An existing file means the name was taken, so the next is tried; a failure leaving no file
    // is a real error, returned as null with Create's ec. When all 100 names are taken, null comes
    // back with the last attempt's ec.
    if (trace || !platform::PathExists(path)) return trace;
  }
  return nullptr;
}

std::unique_ptr<ProgressDialog> TraceStages(std::unique_ptr<ProgressDialog> dialog,
                                            TraceWriter& trace) {
  return std::make_unique<TracedProgress>(std::move(dialog), trace);
}

int TraceEndStatus(JobOutcome outcome) {
  switch (outcome) {
    case JobOutcome::kDone:
      return 0;
    case JobOutcome::kRefused:
      return 2;
    case JobOutcome::kCancelled:
      return 130;
    case JobOutcome::kNotFound:
    case JobOutcome::kBusy:
    case JobOutcome::kFailed:
      break;
  }
  // Not found, busy and failed share the failure status, as does any value outside the
  // enumerators.
  return kTraceEndFailed;
}

}  // namespace qv
