#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "apps/cli/connection_cancel.h"
#include "jobs/job_ui.h"

namespace qv::cli {

// What the progress dialog shows at one moment.
struct ProgressState {
  std::string label;
  int percent = 0;
  bool gauge_visible = false;
};

// The progress line for a terminal: the stage text, then, when the gauge is shown, a bar and the
// percentage ("Загрузка прошивки... [##########--------------------]  33%"). Pure.
std::string RenderProgressBar(const ProgressState& state, int bar_width = 30);
// The progress line for a log or a pipe: the stage text and, with the gauge, the percentage
// ("Загрузка прошивки... 33%"). Empty when there is nothing to say.
std::string RenderProgressPlain(const ProgressState& state);

// The stream that progress goes to (stderr), and whether a bar line is drawn on it and not yet
// ended. Messages call Break() before they print, so they start on a line of their own.
class ProgressStream {
 public:
  ProgressStream(std::ostream& out, bool is_terminal) : out_(out), is_terminal_(is_terminal) {}

  // Shows the state: on a terminal the current line is redrawn. Elsewhere (a log, a pipe) a line
  // is written when a stage starts and then when its gauge enters another tenth (0-9 %, 10-19 %,
  // ..., 100 %), so that a job's log holds a dozen lines per stage, not one per percent.
  void Show(const ProgressState& state);
  // Ends a drawn bar line, so that the next output starts on a fresh line.
  void Break();
  // The next state shown starts a new line even when it equals the last one.
  void Reset() { last_ = {}; }

  std::ostream& Out() { return out_; }
  bool IsTerminal() const { return is_terminal_; }

 private:
  std::ostream& out_;
  bool is_terminal_;
  bool line_open_ = false;
  // The last line written on a log: its stage, and the tenth of its gauge (-1: no gauge).
  struct Written {
    std::string label;
    int tenth = -1;
    bool any = false;
  };
  Written last_;
};

// The progress dialog of a job on the terminal. Cancel is Ctrl-C (or the connection time-out)
// while the job is connecting, as the phases it enters say (StopsAtOnce).
//
// The connection stage "Не могу подключиться к МК..." is held back until the device has failed
// to answer once, so a device that answers at once does not look like an error. The job looks
// at the Cancel button only after a connection attempt has failed: that is when it appears.
class TerminalProgress final : public ProgressDialog {
 public:
  // Every stage set is told to on_stage (the trace), held back or not.
  TerminalProgress(ProgressStream& stream, ConnectionCancel& cancel,
                   std::function<void(const std::string&)> on_stage = {});
  ~TerminalProgress() override;

  void SetLabel(const std::string& text) override;
  void SetGauge(int percent) override;
  void ShowGauge(bool visible) override;
  void ShowCancel(bool visible) override;
  bool Cancelled() const override;

 private:
  ProgressStream& stream_;
  ConnectionCancel& cancel_;
  std::function<void(const std::string&)> on_stage_;
  ProgressState state_;
  // The connection stage is set but not shown yet.
  mutable bool connecting_held_ = false;
};

}  // namespace qv::cli
