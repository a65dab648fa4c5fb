#include "jobs/service_ui.h"

namespace qv {
namespace {

// A job's handle on the cycle's dialog: destroying it leaves the dialog on the screen.
class SharedProgress final : public ProgressDialog {
 public:
  explicit SharedProgress(ProgressDialog& dialog) : dialog_(dialog) {}

  void SetLabel(const std::string& text) override { dialog_.SetLabel(text); }
  void SetGauge(int percent) override { dialog_.SetGauge(percent); }
  void ShowGauge(bool visible) override { dialog_.ShowGauge(visible); }
  void ShowCancel(bool visible) override { dialog_.ShowCancel(visible); }
  bool Cancelled() const override { return dialog_.Cancelled(); }

 private:
  ProgressDialog& dialog_;
};

}  // namespace

std::unique_ptr<ProgressDialog> ServiceUI::CreateProgress() {
  if (!dialog_) dialog_ = inner_.CreateProgress();
  return std::make_unique<SharedProgress>(*dialog_);
}

}  // namespace qv
