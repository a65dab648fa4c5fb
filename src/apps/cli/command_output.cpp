/*
 * Shared output helpers for commands. Each one writes a line to stderr and stores the same text in
 * the CommandResult, so the JSON result and the text a person reads agree. TextOut sends text
 * meant for a person to stderr whenever stdout carries the JSON object, and ShowDiff writes
 * through it.
 */
#include "apps/cli/command_output.h"

#include "apps/cli/json_result.h"
#include "common/exception.h"
#include "jobs/date_time_text.h"
#include "jobs/device_waits.h"
#include "jobs/settings_diff_text.h"

namespace qv::cli {

void Problem(Environment& env, CommandResult& result, const std::string& text) {
  result.problem = text;
  env.err << "quorvane-cli: " << text << '\n' << std::flush;
}

void Warning(Environment& env, CommandResult& result, const std::string& text) {
  result.warning = text;
  env.err << "quorvane-cli: warning: " << text << '\n' << std::flush;
}

// gone_after_ms is formatted by SecondsOneDecimal; the device's reset time kDeviceResetMs is
// formatted by SecondsText.
std::string EarlyPullWarning(int64_t gone_after_ms) {
  return "the device was unplugged " + SecondsOneDecimal(gone_after_ms) +
         " after the upload, before the " + SecondsText(kDeviceResetMs) +
         " s in which it resets its settings were over; that reset may not have finished";
}

void ShowRefusal(Environment& env, CommandResult& result, const std::string& text) {
  result.message = text;
  env.err << text << '\n' << std::flush;
}

// Only Exception is caught here; any other exception type thrown by check passes through to the
// caller.
bool InputAccepted(Environment& env, CommandResult& result, const std::function<void()>& check) {
  try {
    check();
    return true;
  } catch (const Exception& e) {
    ShowRefusal(env, result, e.what());
    return false;
  }
}

std::ostream& TextOut(Environment& env) {
  return env.json_on_stdout ? env.err : env.out;
}

void ShowDiff(Environment& env, const SettingsDiff& diff) {
  TextOut(env) << DiffText(diff) << std::flush;
}

TIniFile ReadIni(const Environment& env) {
  return TIniFile(env.ini_path);
}

}  // namespace qv::cli
