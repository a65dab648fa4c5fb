/*
 * Carries the jobs' messages, questions and progress dialogs to the terminal streams, sharing one
 * ProgressStream with every dialog it creates. Each message first ends any open bar line, goes to
 * the trace when one is set, and then resets the stream. AskYesNo answers from --yes first, then
 * from a set answerer, and reads the terminal only when neither is set.
 */
#include "apps/cli/terminal_ui.h"

#include <string>

namespace qv::cli {

TerminalUI::TerminalUI(Streams streams, ConnectionCancel& cancel)
    : streams_(streams), cancel_(cancel), progress_(streams.err, streams.err_is_terminal) {}

void TerminalUI::ShowError(const std::string& text) {
  if (trace_) trace_->Message(trace::EventKind::kError, text);
  last_message_ = text;
  progress_.Break();
  streams_.err << text << '\n' << std::flush;
  // The reset makes the next progress state print a fresh line on a log, even if it equals the
  // line shown before the message.
  progress_.Reset();
  ++errors_shown_;
}

void TerminalUI::ShowInfo(const std::string& text) {
  if (trace_) trace_->Message(trace::EventKind::kInfo, text);
  last_message_ = text;
  progress_.Break();
  streams_.out << text << '\n' << std::flush;
  progress_.Reset();
  ++infos_shown_;
}

int TerminalUI::AskYesNo(const std::string& text) {
  if (assume_yes_) return kYes;
  // With --wait-replug the answerer's result is the answer, and the terminal is never read.
  if (answer_) return answer_() ? kYes : kNo;
  progress_.Break();
  streams_.err << text << " [y/N] " << std::flush;
  std::string answer;
  // End of input, or Ctrl-C while waiting (the read is interrupted), is not a Yes.
  if (!std::getline(streams_.in, answer)) {
    streams_.err << '\n' << std::flush;
    return kNo;
  }
  return IsYesAnswer(answer) ? kYes : kNo;
}

std::unique_ptr<ProgressDialog> TerminalUI::CreateProgress() {
  std::function<void(const std::string&)> on_stage;
  if (trace_) on_stage = [trace = trace_](const std::string& label) { trace->Stage(label); };
  return std::make_unique<TerminalProgress>(progress_, cancel_, std::move(on_stage));
}

void TerminalUI::ShowStage(const std::string& text) {
  if (trace_) trace_->Stage(text);
  // The reset lets the stage print even if it was the last line on a log. Break then ends the
  // drawn line on a terminal, where Show leaves it open.
  progress_.Reset();
  progress_.Show(ProgressState{text});
  progress_.Break();
}

bool IsYesAnswer(const std::string& answer) {
  size_t first = answer.find_first_not_of(" \t\r");
  if (first == std::string::npos) return false;
  size_t last = answer.find_last_not_of(" \t\r");
  // Only ASCII letters are lowered, so "YES" matches "yes", but each Cyrillic case form has to be
  // listed as typed.
  std::string word = answer.substr(first, last - first + 1);
  for (char& c : word) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // The Cyrillic answers in UTF-8, lower and upper case.
  return word == "y" || word == "yes" || word == "д" || word == "да" || word == "Д" ||
         word == "Да" || word == "ДА";
}

}  // namespace qv::cli
