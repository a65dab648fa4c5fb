// line: a command run on one device after another, as a production line runs: wait for a device,
// run the command on it, show its result, wait until it has been taken out, and start again;
// until Ctrl-C, --count devices, or the first failure with --stop-on-failure. Each device gets a
// status line on stderr and a record in the journal; the run ends with a summary.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "apps/cli/cli_commands.h"
#include "apps/cli/command_output.h"
#include "apps/cli/device_session.h"
#include "apps/cli/journal.h"
#include "apps/cli/json_result.h"
#include "apps/cli/line_port.h"
#include "apps/cli/line_report.h"
#include "jobs/device_waits.h"
#include "jobs/file_io.h"
#include "jobs/job_texts.h"
#include "platform/device_registry.h"
#include "platform/error_text.h"
#include "platform/local_time.h"
#include "platform/output_file.h"
#include "platform/process_id.h"

namespace qv::cli {
namespace {

// The line's command as it runs on one device. A restore asks no re-plug question: the device
// has just been plugged in, and the line lets it settle first.
Options DeviceOptions(const Options& line) {
  Options device = line;
  device.command = line.line_command;
  device.assume_yes = line.line_command == Command::kRestore;
  return device;
}

// The plan of the line's own run (its waits between devices, its port choice, its result), and
// of its command on each device: the port the line keeps the device on, and the backups and every
// safety copy in --output-dir, where the journal names them.
JobPlan LinePlan(const Options& options, CommandResult& result, CheckedInput& input,
                 LinePort* port) {
  JobPlan plan;
  plan.port = port;
  plan.device_may_be_absent = true;
  plan.backup_folder = PathFromText(options.output_dir);
  plan.safety_copies = {plan.backup_folder, SafetyCopySettings::OnFailure::kStop, std::nullopt};
  plan.result = &result;
  plan.input = &input;
  return plan;
}

// The command's check of its input, once before the first device. What it finds out of the input
// (a firmware image's pages, a settings file's areas) goes into every device's result; its
// refusal is the line's own.
int CheckDeviceInput(const Options& line, Environment& env, const JobPlan& line_plan,
                     CommandResult& facts) {
  int status =
      CheckInput(DeviceOptions(line), env, LinePlan(line, facts, *line_plan.input, nullptr));
  if (status != kExitOk) {
    line_plan.result->message = facts.message;
    line_plan.result->problem = facts.problem;
  }
  return status;
}

// The journal, opened before anything is sent; null without --journal. False after the problem
// has been written when it cannot be opened.
bool OpenJournal(const Options& options, Environment& env, CommandResult& result,
                 std::unique_ptr<Journal>& journal) {
  if (options.journal_file.empty()) return true;
  std::error_code ec;
  journal = Journal::Open(PathFromText(options.journal_file), ec);
  if (journal) return true;
  Problem(env, result,
          "cannot write the journal " + options.journal_file + ": " + platform::ErrorText(ec));
  return false;
}

class LineRun {
 public:
  LineRun(const Options& options, Environment& env, const JobPlan& line_plan, LinePort& port,
          Journal* journal, CommandResult facts)
      : options_(options),
        device_(DeviceOptions(options)),
        env_(env),
        port_(port),
        journal_(journal),
        facts_(std::move(facts)),
        line_result_(*line_plan.result),
        input_(*line_plan.input),
        waits_plan_(LinePlan(options, line_result_, input_, &port)),
        waits_(env, options, waits_plan_, port),
        watch_(waits_.Watch()),
        started_ms_(env.clock.NowMs()) {
    facts_.command = CommandName(device_.command);
  }

  // Every device, the last one too, is let go only once it has been taken out: until then its
  // port stays kept, so that no other line's search takes it for a device of its own.
  int Run() {
    bool after_a_device = false;
    while (!Enough()) {
      if (!Wait([&] {
            return watch_.UntilBack(texts::kLineConnect, std::nullopt, after_a_device);
          })) {
        break;
      }
      std::optional<int> status = Serve();
      if (!status || Stopped()) break;
      const bool failed = *status != kExitOk;
      const char* take_out = TakeOutText(*status);
      if (!Wait([&] { return watch_.UntilGone(take_out, std::nullopt); })) break;
      if (failed && options_.stop_on_failure) break;
      after_a_device = true;
    }
    port_.Release();
    return Finish();
  }

 private:
  bool Enough() const { return options_.count != 0 && tally_.devices >= options_.count; }
  // What the operator is told once a device has had its turn: a device whose settings a
  // comparison found different, like one that was not served, is set aside.
  const char* TakeOutText(int status) const {
    if (status == kExitOk) return texts::kLineTakeOut;
    if (device_.command == Command::kDiff && status == kExitFailed)
      return texts::kLineTakeOutDiffers;
    return texts::kLineTakeOutFailed;
  }
  // Ctrl-C: seen at once while the line waits; while a job works on the device, at its end.
  bool Stopped() {
    if (env_.interrupted.load()) tally_.interrupted = true;
    return tally_.interrupted;
  }

  // A wait for the operator or the device, with no time limit; false when Ctrl-C ended it.
  bool Wait(const std::function<WaitOutcome()>& wait) {
    waits_.UI().EnterPhase(JobPhase::kWaiting);
    WaitOutcome outcome = wait();
    waits_.UI().EnterPhase(JobPhase::kIdle);
    if (outcome == WaitOutcome::kDone) return true;
    tally_.interrupted = true;
    return false;
  }

  // The command on the device that has just answered: after the settle time for a restore, run
  // as the command runs on its own (an upload followed by the device's own time), then counted,
  // shown and recorded with the time the device spent at the station. Nothing when Ctrl-C came
  // before the job started.
  std::optional<int> Serve() {
    const int64_t arrived_ms = env_.clock.NowMs();
    if (device_.command == Command::kRestore && device_.settle_ms > 0 && !Wait([&] {
          return watch_.Settle(SettleStageText(device_.settle_ms), device_.settle_ms);
        })) {
      return std::nullopt;
    }
    CommandResult result = facts_;
    const int status = RunChecked(device_, env_, LinePlan(options_, result, input_, &port_));
    if (device_.command == Command::kUpload && status == kExitOk) WaitOutDeviceReset(result);
    Record(result, status, env_.clock.NowMs() - arrived_ms);
    return status;
  }

  // After an upload the device resets its settings store and must be left in for its own time:
  // counted down before the operator is told to take it out, its kept port watched and nothing
  // sent. Taken out before the time is up, it is named in its record with a warning. Ctrl-C ends
  // the wait at once.
  void WaitOutDeviceReset(CommandResult& result) {
    std::optional<int64_t> gone_after_ms;
    Wait([&] {
      return watch_.Countdown(
          kDeviceResetMs, [this] { return port_.Present(port_.Kept()); }, gone_after_ms);
    });
    if (gone_after_ms) Warning(env_, result, EarlyPullWarning(*gone_after_ms));
  }

  void Record(const CommandResult& result, int status, int64_t elapsed_ms) {
    tally_.Count(status);
    DeviceRecord record{platform::LocalTimeNow(),
                        platform::ThisProcessId(),
                        tally_.devices,
                        port_.Described(),
                        result.written,
                        result,
                        status,
                        elapsed_ms};
    DeviceReport report{record.sequence,
                        record.port,
                        result.device,
                        status,
                        result.message.value_or(result.problem.value_or("")),
                        elapsed_ms,
                        device_.command == Command::kDiff};
    env_.err << "quorvane-cli: " << DeviceStatusLine(report, tally_) << '\n' << std::flush;
    if (journal_) {
      if (std::error_code ec = journal_->Write(record)) {
        ++tally_.unrecorded;
        JournalProblem("device " + std::to_string(record.sequence) + "'s record", ec);
      }
    }
    records_.push_back(DeviceRecordObject(record));
  }

  void JournalProblem(const std::string& what, const std::error_code& ec) {
    env_.err << "quorvane-cli: cannot append " << what << " to the journal "
             << options_.journal_file << ": " << platform::ErrorText(ec) << '\n'
             << std::flush;
  }

  // The summary on stderr, in the journal and in --json; the line's exit status.
  int Finish() {
    const int64_t elapsed_ms = env_.clock.NowMs() - started_ms_;
    SummaryRecord summary{platform::LocalTimeNow(),
                          platform::ThisProcessId(),
                          std::string(CommandName(device_.command)),
                          tally_.devices,
                          tally_.done,
                          tally_.failed,
                          elapsed_ms,
                          tally_.interrupted};
    if (journal_) {
      if (std::error_code ec = journal_->Write(summary)) {
        ++tally_.unrecorded;
        JournalProblem("the summary", ec);
      }
    }
    env_.err << "quorvane-cli: " << LineSummaryLine(tally_, elapsed_ms) << '\n' << std::flush;
    line_result_.line =
        nlohmann::ordered_json{{"summary", SummaryRecordObject(summary)}, {"records", records_}};
    return LineExitStatus(tally_);
  }

  const Options& options_;
  const Options device_;
  Environment& env_;
  LinePort& port_;
  Journal* journal_;
  CommandResult facts_;
  CommandResult& line_result_;  // the line's own result, for --json
  CheckedInput& input_;         // the command's input, checked once for every device
  const JobPlan waits_plan_;
  DeviceSession waits_;  // the waits between devices: their look, stages and Ctrl-C
  DeviceWatch watch_;
  const int64_t started_ms_;
  LineTally tally_;
  nlohmann::ordered_json records_ = nlohmann::ordered_json::array();
};

}  // namespace

bool CheckLineInput(const Options& options, Environment& env, const JobPlan& plan) {
  if (options.output_dir.empty()) return true;
  if (platform::IsFolder(PathFromText(options.output_dir))) return true;
  Problem(env, *plan.result,
          "the folder " + options.output_dir + " of --output-dir does not exist");
  return false;
}

int LineCommand(const Options& options, Environment& env, const JobPlan& plan) {
  CommandResult facts;
  if (int refused = CheckDeviceInput(options, env, plan, facts)) return refused;
  std::unique_ptr<Journal> journal;
  if (!OpenJournal(options, env, *plan.result, journal)) return kExitUsage;
  JobPlan line_plan = LinePlan(options, *plan.result, *plan.input, nullptr);
  auto target = ChooseTarget(options, env, line_plan);
  if (!target) return kExitFailed;
  LinePort port(std::move(*target), options, env);
  return LineRun(options, env, line_plan, port, journal.get(), std::move(facts)).Run();
}

}  // namespace qv::cli
