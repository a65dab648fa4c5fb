/*
 * Runs one device job. RunDeviceJob picks the port, either the plan's or one chosen from the
 * options. It builds a DeviceSession that wires the cancel tracker, interruptible clock, UI and
 * link together, then calls the job with a JobContext. The session's destructor copies the device
 * identity and the last UI message into the result, even when the job throws. ExitOf maps the
 * job's outcome to an exit status, telling Ctrl-C, time-outs and a declined confirmation apart.
 */
#include "apps/cli/device_session.h"

#include "apps/cli/command_output.h"
#include "common/exception.h"
#include "jobs/file_io.h"
#include "jobs/job_texts.h"
#include "jobs/trace_writer.h"
#include "link/link_texts.h"
#include "shell/device_discovery.h"

namespace qv::cli {
namespace {

// The exit status after the connection wait stopped without an answer: Ctrl-C, or the time ran
// out, reported with the last attempt's failure.
int ConnectionStopped(DeviceSession& s, const std::string& last_failure) {
  // Ctrl-C takes precedence: it exits kExitCancelled without a message. A time-out shows the last
  // attempt's failure, or the no-link text when there was none.
  if (s.Cancel().Interrupted()) return kExitCancelled;
  s.UI().ShowError(last_failure.empty() ? texts::kNoLink : last_failure);
  return kExitFailed;
}

int ExitOf(const JobResult& result, DeviceSession& s, Environment& env) {
  switch (result.outcome) {
    case JobOutcome::kDone:
      return kExitOk;
    case JobOutcome::kCancelled:
      // The re-plug wait ran out of time and has said so.
      if (s.Replug() == WaitOutcome::kTimedOut) return kExitFailed;
      if (s.Cancel().Interrupted() || s.Cancel().RanOutOfTime()) {
        return ConnectionStopped(s, result.connect_failure);
      }
      // A cancellation with neither Ctrl-C nor a time-out is taken as a confirmation that was
      // declined.
      Problem(env, *s.Plan().result, "not confirmed; nothing was sent to the device");
      return kExitFailed;
    case JobOutcome::kRefused:
      return kExitUsage;
    case JobOutcome::kNotFound:
    case JobOutcome::kBusy:
    case JobOutcome::kFailed:
      return kExitFailed;
  }
  return kExitFailed;
}

}  // namespace

void TellResult(const JobResult& job, CommandResult& result) {
  // Each file written is recorded both in its own field and in the written list, tagged with its
  // kind.
  if (job.settings_file) {
    result.file = PathText(*job.settings_file);
    result.written.push_back({"backup", *result.file});
  }
  if (job.safety_copy) {
    result.safety_copy = PathText(*job.safety_copy);
    result.written.push_back({"safety_copy", *result.safety_copy});
  }
  if (job.verified) result.verified = *job.verified;
  if (job.record.firmware) result.firmware_digest = job.record.firmware;
  if (job.record.settings) result.settings_digest = job.record.settings;
  // The areas of the backup the job wrote.
  if (job.settings_file) result.area_digests = job.record.areas;
  if (job.diff) result.diff = job.diff;
}

DeviceSession::DeviceSession(Environment& env, const Options& options, const JobPlan& plan,
                             DevicePort& port)
    : env_(env),
      options_(options),
      plan_(plan),
      port_(port),
      first_port_(port.Number()),
      cancel_(env.clock, env.interrupted, options.connect_timeout_ms),
      clock_(env.clock, cancel_),
      ui_({TextOut(env), env.err, env.in, env.stderr_is_terminal}, cancel_),
      link_messages_(ui_, plan.device_may_be_absent),
      observers_({env.trace, &identity_}),
      link_(port.Ports(), link_messages_, clock_, pump_) {
  link_messages_.quiet = false;
  if (env.on_phase) cancel_.SetPhaseListener(env.on_phase);
  // A named port is set on the link up front; 0 leaves the port to the automatic search.
  if (first_port_ != 0) link_.PortNumber = first_port_;
  ui_.SetTrace(env.trace);
  link_.SetObserver(&observers_);
}

DeviceSession::~DeviceSession() {
  if (identity_.Identity()) plan_.result->device = identity_.Identity();
  if (!ui_.LastMessage().empty()) plan_.result->message = ui_.LastMessage();
}

// With a registry, the automatic search chooses and opens the port. Otherwise the named port is
// rescanned and opened only if it is still present. A port that now reports 0 is described by the
// number first chosen, so the message still names a path.
bool DeviceSession::FindDevicePort() {
  if (platform::DeviceRegistry* registry = port_.Search()) {
    if (!qv::FindDevicePort(true, link_, *registry, instances_)) return false;
  } else {
    const int n = port_.Number();
    link_.ScanPorts();
    if (n == 0 || !link_.IsPresent(n)) {
      const std::string path = port_.Ports().DevicePath(n == 0 ? first_port_ : n);
      Problem(env_, *plan_.result,
              path + " cannot be opened any more: " +
                  WhyNotThere(path).value_or("the device has gone"));
      return false;
    }
    link_.OpenPort(n);
  }
  // Either branch can fall through with the port not open. The message then names the port by its
  // own text or, for a searched port, by number and path.
  if (link_.PortOpen) return true;
  const std::string& path = port_.Ports().DevicePath(link_.PortNumber);
  std::string port = port_.Text().empty() ? PortText(link_.PortNumber, path) : port_.Text();
  Problem(env_, *plan_.result,
          "cannot open " + port + ": " + OpenFailureText(path, link_.LastError()));
  return false;
}

// The watch looks at the device through the port and stops on Ctrl-C; the time limit is passed to
// the wait separately. Its stages are shown through the UI.
DeviceWatch DeviceSession::Watch() {
  return DeviceWatch([this] { return port_.Look(); }, env_.clock,
                     [this] { return env_.interrupted.load(); },
                     [this](const std::string& text) { ui_.ShowStage(text); });
}

bool DeviceSession::WaitForReplug() {
  DeviceWatch watch = Watch();
  // The waiting phase is entered so the phase listener sees the wait, then idle afterwards; the
  // outcome is kept in replug_ for ExitOf.
  ui_.EnterPhase(JobPhase::kWaiting);
  replug_ = qv::WaitForReplug(watch, options_.connect_timeout_ms, options_.settle_ms);
  ui_.EnterPhase(JobPhase::kIdle);
  if (replug_ == WaitOutcome::kTimedOut) ui_.ShowError(texts::kReplugTimedOut);
  return replug_ == WaitOutcome::kDone;
}

int RunDeviceJob(const Options& options, Environment& env, const JobPlan& plan,
                 const DeviceJob& job) {
  std::unique_ptr<DevicePort> chosen;
  // When the plan carries a port it is used; otherwise one is chosen here and owned by chosen,
  // which is declared before s and so outlives the session.
  DevicePort* port = plan.port;
  if (!port) {
    auto target = ChooseTarget(options, env, plan);
    if (!target) return kExitFailed;
    chosen = std::make_unique<ChosenPort>(std::move(*target), env);
    port = chosen.get();
  }
  DeviceSession s(env, options, plan, *port);
  WindowFields fields;
  JobGuard guard;
  JobContext ctx{s.Link(), &s.UI(), s.Clock(), [&s] { return s.FindDevicePort(); }, fields, guard};
  ctx.backup_folder = plan.backup_folder;
  try {
    JobResult result = job(s, ctx);
    TellResult(result, *plan.result);
    return ExitOf(result, s, env);
  } catch (const Exception& e) {
    // What the desktop program shows in its top-level error box.
    s.UI().ShowError(e.what());
    return kExitFailed;
  }
}

}  // namespace qv::cli
