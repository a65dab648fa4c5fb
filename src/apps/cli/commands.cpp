/*
 * Runs one parsed command from start to finish. RunCommand sets up the result, a single-command
 * plan and an optional trace file. Dispatch then confirms the command has a row, runs its check
 * and, only if that passes, its run. Both calls go through Guarded, so an exception becomes a
 * refusal with kExitFailed. With --json the result object is rendered last on stdout, while
 * ReportUsageError handles lines that could not be parsed.
 */
#include "apps/cli/commands.h"

#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include "apps/cli/cli_commands.h"
#include "apps/cli/command_output.h"
#include "apps/cli/command_table.h"
#include "apps/cli/job_plan.h"
#include "apps/cli/json_result.h"
#include "jobs/file_io.h"
#include "jobs/trace_writer.h"
#include "platform/clock.h"
#include "platform/error_text.h"

namespace qv::cli {
namespace {

// Runs one of the table's functions; a failure it raises ends the command with its text.
int Guarded(Environment& env, const JobPlan& plan, const std::function<int()>& run) {
  // Catches any std::exception, so a check that throws also ends with kExitFailed rather than
  // kExitUsage.
  try {
    return run();
  } catch (const std::exception& e) {
    ShowRefusal(env, *plan.result, e.what());
    return kExitFailed;
  }
}

int Dispatch(const Options& options, Environment& env, const JobPlan& plan) {
  if (!FindCommand(options.command)) {
    Problem(env, *plan.result,
            "the command " + std::string(CommandName(options.command)) + " is not built in");
    return kExitUsage;
  }
  // Any nonzero status from the check ends the command before its run; this relies on kExitOk
  // being zero.
  if (int refused = CheckInput(options, env, plan)) return refused;
  return RunChecked(options, env, plan);
}

// The plan of a single command: its own port choice, its backups in the current folder, its
// safety copies in the desktop program's folder of them, where the newest are kept.
JobPlan SingleCommandPlan(const Options& options, const Environment& env, CommandResult& result,
                          CheckedInput& input) {
  JobPlan plan;
  // --wait-replug means the device may be unplugged now, so a named port need not be present when
  // the target is chosen.
  plan.device_may_be_absent = options.wait_replug;
  plan.safety_copies = {env.safety_copies, SafetyCopySettings::OnFailure::kStop};
  plan.result = &result;
  plan.input = &input;
  return plan;
}

// Opens the trace file before anything is sent; false after the problem has been written.
bool OpenTrace(const Options& options, Environment& env, CommandResult& result,
               std::unique_ptr<TraceWriter>& trace) {
  if (options.trace_file.empty()) return true;
  std::error_code ec;
  trace = TraceWriter::Create(PathFromText(options.trace_file), ec);
  if (!trace) {
    Problem(env, result,
            "cannot write the trace file " + options.trace_file + ": " + platform::ErrorText(ec));
    return false;
  }
  trace->Start("quorvane-cli " + std::string(CommandName(options.command)));
  return true;
}

}  // namespace

int CheckInput(const Options& options, Environment& env, const JobPlan& plan) {
  const CommandRow* entry = FindCommand(options.command);
  if (!entry || !entry->check) return kExitOk;
  return Guarded(env, plan,
                 [&] { return entry->check(options, env, plan) ? kExitOk : kExitUsage; });
}

int RunChecked(const Options& options, Environment& env, const JobPlan& plan) {
  const CommandRow* entry = FindCommand(options.command);
  if (!entry) return kExitUsage;
  return Guarded(env, plan, [&] { return entry->run(options, env, plan); });
}

int RunCommand(const Options& options, Environment& env) {
  // The start time gives the duration reported in the JSON object.
  int64_t started = env.clock.NowMs();
  CommandResult result;
  result.command = CommandName(options.command);
  // Set before anything is written, so TextOut sends text for a person to stderr for the whole
  // command; it is cleared again before returning.
  env.json_on_stdout = options.json;
  CheckedInput input;
  const JobPlan plan = SingleCommandPlan(options, env, result, input);
  std::unique_ptr<TraceWriter> trace;
  // Stays kExitUsage when the trace file cannot be opened, and the command is then not run at all.
  int status = kExitUsage;
  if (OpenTrace(options, env, result, trace)) {
    env.trace = trace.get();
    status = Dispatch(options, env, plan);
    if (trace) trace->End(status);
  }
  if (options.json)
    env.out << RenderJson(result, status, env.clock.NowMs() - started) << std::flush;
  // env.trace points into the unique_ptr that is destroyed at return, so it is reset here.
  env.trace = nullptr;
  env.json_on_stdout = false;
  return status;
}

int ReportUsageError(const UsageError& error, std::ostream& out, std::ostream& err) {
  err << "quorvane-cli: " << error.problem << "\n\n" << UsageText() << std::flush;
  if (error.json) out << RenderUsageErrorJson(error.problem, kExitUsage) << std::flush;
  return kExitUsage;
}

}  // namespace qv::cli
