#include "apps/cli/command_output.h"

#include "apps/cli/json_result.h"
#include "common/exception.h"

namespace qv::cli {

void Problem(Environment& env, const std::string& text) {
  if (env.json) env.json->problem = text;
  env.err << "quorvane-cli: " << text << '\n' << std::flush;
}

void ShowRefusal(Environment& env, const std::string& text) {
  if (env.json) env.json->message = text;
  env.err << text << '\n' << std::flush;
}

bool InputAccepted(Environment& env, const std::function<void()>& check) {
  try {
    check();
    return true;
  } catch (const Exception& e) {
    ShowRefusal(env, e.what());
    return false;
  }
}

std::ostream& TextOut(Environment& env) {
  return env.json_on_stdout ? env.err : env.out;
}

TIniFile ReadIni(const Environment& env) {
  return TIniFile(env.ini_path);
}

}  // namespace qv::cli
