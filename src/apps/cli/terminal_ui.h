#pragma once

#include <filesystem>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>

#include "apps/cli/connection_cancel.h"
#include "apps/cli/terminal_progress.h"
#include "jobs/job_ui.h"
#include "jobs/trace_writer.h"

namespace qv::cli {

// The jobs' user interface on a terminal: the system's failure texts go to stderr, its success
// texts to stdout, progress to stderr; the file dialogs answer with the file named on the command
// line; the question of the restore is asked on the terminal unless --yes answered it.
class TerminalUI final : public JobUI {
 public:
  struct Streams {
    std::ostream& out;     // stdout
    std::ostream& err;     // stderr
    std::istream& in;      // stdin, for the question
    bool err_is_terminal;  // progress as a bar
  };

  TerminalUI(Streams streams, ConnectionCancel& cancel);

  // The file that the file dialogs return; nothing: they are cancelled.
  void SetChosenFile(std::optional<std::filesystem::path> file) { chosen_ = std::move(file); }
  // Whether AskYesNo answers Yes without asking (--yes).
  void SetAssumeYes(bool yes) { assume_yes_ = yes; }
  // Answers AskYesNo in place of the person (restore --wait-replug): Yes when it returns true.
  void SetAnswer(std::function<bool()> answer) { answer_ = std::move(answer); }
  // The wire trace, told the stages and the messages; null: none.
  void SetTrace(TraceWriter* trace) { trace_ = trace; }
  // Shows a stage of the CLI's own on a line of its own, outside any progress dialog.
  void ShowStage(const std::string& text);

  void ShowError(const std::string& text) override;
  void ShowInfo(const std::string& text) override;
  int AskYesNo(const std::string& text) override;

  std::unique_ptr<ProgressDialog> CreateProgress() override;
  std::optional<std::filesystem::path> ChooseFirmwareFile() override { return chosen_; }
  std::optional<std::filesystem::path> ChooseSettingsFile() override { return chosen_; }
  void ProcessMessages() override {}
  // The job's phase decides what Ctrl-C does (ConnectionCancel).
  void EnterPhase(JobPhase phase) override { cancel_.Enter(phase); }

  // The last of the system's texts shown, for --json; empty: none.
  const std::string& LastMessage() const { return last_message_; }
  int ErrorsShown() const { return errors_shown_; }
  int InfosShown() const { return infos_shown_; }
  ProgressStream& Progress() { return progress_; }

 private:
  Streams streams_;
  ConnectionCancel& cancel_;
  ProgressStream progress_;
  std::optional<std::filesystem::path> chosen_;
  bool assume_yes_ = false;
  std::function<bool()> answer_;
  TraceWriter* trace_ = nullptr;
  std::string last_message_;
  int errors_shown_ = 0;
  int infos_shown_ = 0;
};

// Whether an answer to a yes/no question means yes: "y" or "yes" in any letter case, "д" or "да"
// in lower, upper or title case; blanks around the word are ignored.
bool IsYesAnswer(const std::string& answer);

}  // namespace qv::cli
