/*
 * Builds the shell command line that finishes by hand a service cycle that stopped partway.
 * Program repeats the port choice, and Settle repeats --settle only when it differs from the
 * default. ShellWord quotes each file word for the target shell, and FinishCommand joins these
 * pieces by the stage the cycle stopped at.
 */
#include "apps/cli/finish_command.h"

#include "jobs/date_time_text.h"
#include "jobs/device_waits.h"

namespace qv::cli {
namespace {

bool PlainInWord(char c, platform::PathStyle style) {
  auto u = static_cast<unsigned char>(c);
  // Bytes from 0x80 up count as plain, so a UTF-8 name is not quoted just for its non-ASCII
  // letters.
  if (u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
    return true;
  }
  // Besides letters and digits, only these characters leave a word unquoted. Windows keeps
  // backslash for its paths, and POSIX keeps @, + and comma.
  std::string_view plain = style == platform::PathStyle::kWindows ? "_-./:\\" : "_-./:@+,";
  return plain.find(c) != std::string_view::npos;
}

// "quorvane-cli --device PATH" (or --port N, or nothing for the automatic search).
std::string Program(const Options& options, platform::PathStyle style) {
  std::string line = "quorvane-cli";
  if (options.port_choice == PortChoice::kDevice) {
    line += " --device " + ShellWord(options.device_path, style);
  } else if (options.port_choice == PortChoice::kNumber) {
    line += " --port " + std::to_string(options.port_number);
  }
  return line;
}

std::string Settle(const Options& options) {
  // Compared with a default-made Options, so a cycle run at the default settle time gets no
  // --settle in the line.
  return options.settle_ms == Options{}.settle_ms ? ""
                                                  : " --settle " + SecondsText(options.settle_ms);
}

}  // namespace

std::string ShellWord(const std::string& word, platform::PathStyle style) {
  // An empty word is never plain, so it comes out as '' or "" and still counts as one argument.
  bool plain = !word.empty();
  for (char c : word)
    plain = plain && PlainInWord(c, style);
  if (plain) return word;
  if (style == platform::PathStyle::kWindows) return "\"" + word + "\"";
  std::string quoted = "'";
  // Each single quote closes the quoting, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  for (char c : word)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string FinishCommand(const Options& options, ServiceStage stopped_at,
                          const std::string& backup, platform::PathStyle style) {
  std::string program = Program(options, style);
  std::string restore = program + " restore " + ShellWord(backup, style) + " --wait-replug" +
                        Settle(options) + " --verify";
  switch (stopped_at) {
    case ServiceStage::kBackup: {
      std::string line = program + " service " + ShellWord(options.file, style);
      if (!options.output.empty()) line += " --output " + ShellWord(options.output, style);
      return line + Settle(options);
    }
    case ServiceStage::kUpload:
      // The && runs the restore only when the upload's exit status is 0.
      return program + " upload " + ShellWord(options.file, style) + " --no-safety-copy && " +
             restore;
    case ServiceStage::kReplug:
    case ServiceStage::kRestore:
    case ServiceStage::kVerify:
      return restore;
  }
  // Reached only with a value outside the enum's named stages.
  return restore;
}

}  // namespace qv::cli
