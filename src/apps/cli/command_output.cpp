#include "apps/cli/command_output.h"

#include "apps/cli/json_result.h"
#include "common/exception.h"
#include "jobs/settings_diff_text.h"

namespace qv::cli {

void Problem(Environment& env, CommandResult& result, const std::string& text) {
  result.problem = text;
  env.err << "quorvane-cli: " << text << '\n' << std::flush;
}

void ShowRefusal(Environment& env, CommandResult& result, const std::string& text) {
  result.message = text;
  env.err << text << '\n' << std::flush;
}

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
