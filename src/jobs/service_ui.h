#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "jobs/job_ui.h"

namespace qv {

// The user interface the service cycle runs its jobs through: the front end's, except that a
// stage's closing message is kept for the stage's result rather than shown (the cycle ends with
// one message of its own), and that every job of the cycle shows its progress on one dialog,
// made by the first job that asks and kept until the cycle ends, so that the user sees one
// dialog go through the stages and the waits between them.
class ServiceUI final : public JobUI {
 public:
  explicit ServiceUI(JobUI& inner) : inner_(inner) {}

  void ShowError(const std::string& text) override {
    last_ = text;
    inner_.ShowError(text);
  }
  void ShowInfo(const std::string& text) override { last_ = text; }
  int AskYesNo(const std::string& text) override { return inner_.AskYesNo(text); }
  std::unique_ptr<ProgressDialog> CreateProgress() override;
  std::optional<std::filesystem::path> ChooseFirmwareFile() override {
    return inner_.ChooseFirmwareFile();
  }
  std::optional<std::filesystem::path> ChooseSettingsFile() override {
    return inner_.ChooseSettingsFile();
  }
  void ProcessMessages() override { inner_.ProcessMessages(); }
  void EnterPhase(JobPhase phase) override { inner_.EnterPhase(phase); }

  // The last message since the last call, and forgets it.
  std::string TakeLast() { return std::exchange(last_, {}); }
  // The cycle's dialog; null until a job has asked for one.
  ProgressDialog* Dialog() { return dialog_.get(); }

 private:
  JobUI& inner_;
  std::unique_ptr<ProgressDialog> dialog_;
  std::string last_;
};

}  // namespace qv
