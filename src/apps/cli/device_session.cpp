#include "apps/cli/device_session.h"

#include <system_error>

#include "apps/cli/command_output.h"
#include "apps/cli/device_path.h"
#include "apps/cli/line_port.h"
#include "common/exception.h"
#include "jobs/file_io.h"
#include "jobs/job_texts.h"
#include "jobs/trace_writer.h"
#include "link/link_texts.h"
#include "platform/error_text.h"
#include "platform/serial_device.h"
#include "platform/this_system.h"
#include "shell/device_discovery.h"
#include "shell/device_look.h"

namespace qv::cli {
namespace {

// How messages name port n of the port table: "COMn (PATH)".
std::string PortText(int n, const std::string& path) {
  return platform::ComName(n) + " (" + path + ")";
}

// Why the device at path could not be had, in the system's words and the user's language, with
// what the user can do about it where that is not plain from them.
std::string OpenFailureText(const std::string& path, const std::error_code& ec) {
  std::string text = platform::ErrorText(ec);
  std::string advice = platform::OpenAdvice(path, ec);
  if (!advice.empty()) text += "; " + advice;
  return text;
}

// Why the device at path is no serial port that is there now, found out the way the port scan
// finds it out, without opening it; nothing when it is one.
std::optional<std::string> WhyNotThere(const std::string& path) {
  std::error_code ec;
  if (platform::ProbeSerialDevice(path, ec)) return std::nullopt;
  return OpenFailureText(path, ec);
}

// The exit status after the connection wait stopped without an answer: Ctrl-C, or the time ran
// out, reported with the last attempt's failure.
int ConnectionStopped(DeviceSession& s, const std::string& last_failure) {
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
      Problem(env, "not confirmed; nothing was sent to the device");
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

// The files a job wrote and what its read-back found, for --json.
void TellJson(const JobResult& result, Environment& env) {
  if (!env.json) return;
  if (result.settings_file) {
    env.json->file = PathText(*result.settings_file);
    env.json->written.push_back({"backup", *env.json->file});
  }
  if (result.safety_copy) {
    env.json->safety_copy = PathText(*result.safety_copy);
    env.json->written.push_back({"safety_copy", *env.json->safety_copy});
  }
  if (result.verified) env.json->verified = *result.verified;
}

}  // namespace

std::optional<Target> ChooseTarget(const Options& options, Environment& env) {
  if (env.line_port) return env.line_port->JobTarget();
  Target target;
  // A restore that waits for the device to be plugged back in, and a line, take a port that is
  // not there yet; it is looked for when the device is (back) there.
  auto absent = [&](const std::string& path) -> std::optional<std::string> {
    if (options.wait_replug || options.command == Command::kLine) return std::nullopt;
    return WhyNotThere(path);
  };
  switch (options.port_choice) {
    case PortChoice::kDevice: {
      std::string path =
          DevicePathFromArgument(options.device_path, platform::ThisSystemPathStyle());
      target.port_text = "the device " + path;
      if (auto why = absent(path)) {
        Problem(env, "cannot open " + target.port_text + ": " + *why);
        return std::nullopt;
      }
      target.platform =
          std::make_shared<platform::TableSerialPlatform>(platform::PortTable::SinglePath(path));
      target.port = 1;
      return target;
    }
    case PortChoice::kNumber: {
      TIniFile ini = ReadIni(env);
      auto table = platform::PortTable::ForThisSystem(&ini);
      const std::string& path = table.Path(options.port_number);
      if (path.empty()) {
        Problem(env, platform::ComName(options.port_number) + " has no device path on this system");
        return std::nullopt;
      }
      target.port_text = PortText(options.port_number, path);
      if (auto why = absent(path)) {
        Problem(env, "cannot open " + target.port_text + ": " + *why);
        return std::nullopt;
      }
      target.platform = std::make_shared<platform::TableSerialPlatform>(std::move(table));
      target.port = options.port_number;
      return target;
    }
    case PortChoice::kAuto: {
      if (!env.make_registry) {
        Problem(env,
                "automatic device search is not available in this build; name the port with "
                "--device PATH or --port N");
        return std::nullopt;
      }
      TIniFile ini = ReadIni(env);
      target.platform =
          std::make_shared<platform::TableSerialPlatform>(platform::PortTable::ForThisSystem(&ini));
      target.registry = env.make_registry();
      return target;
    }
  }
  return std::nullopt;
}

DeviceSession::DeviceSession(Environment& env, const Options& options, Target target)
    : env_(env),
      options_(options),
      cancel_(env.clock, env.interrupted, options.connect_timeout_ms),
      clock_(env.clock, cancel_),
      ui_({TextOut(env), env.err, env.in, env.stderr_is_terminal}, cancel_),
      target_(std::move(target)),
      link_messages_(ui_, options.wait_replug || options.command == Command::kLine),
      observers_({env.trace, &identity_}),
      link_(*target_.platform, link_messages_, clock_, pump_) {
  link_messages_.quiet = false;
  if (env.on_phase) cancel_.SetPhaseListener(env.on_phase);
  if (target_.port != 0) link_.PortNumber = target_.port;
  ui_.SetTrace(env.trace);
  link_.SetObserver(&observers_);
}

DeviceSession::~DeviceSession() {
  if (!env_.json) return;
  if (identity_.Identity()) env_.json->device = identity_.Identity();
  if (!ui_.LastMessage().empty()) env_.json->message = ui_.LastMessage();
}

bool DeviceSession::FindDevicePort() {
  if (target_.registry) {
    if (!qv::FindDevicePort(true, link_, *target_.registry, instances_)) return false;
  } else {
    // The named port is looked for afresh: a device plugged back in since the link was made is
    // there now. A line's port is the one it holds its device on now.
    int port = env_.line_port ? env_.line_port->Held() : target_.port;
    link_.ScanPorts();
    if (port == 0 || !link_.IsPresent(port)) {
      const std::string path = target_.platform->DevicePath(port == 0 ? target_.port : port);
      Problem(env_, path + " cannot be opened any more: " +
                        WhyNotThere(path).value_or("the device has gone"));
      return false;
    }
    link_.OpenPort(port);
  }
  if (link_.PortOpen) return true;
  const std::string& path = target_.platform->DevicePath(link_.PortNumber);
  std::string port =
      target_.port_text.empty() ? PortText(link_.PortNumber, path) : target_.port_text;
  Problem(env_, "cannot open " + port + ": " + OpenFailureText(path, link_.LastError()));
  return false;
}

bool DeviceSession::DeviceAnswers() {
  if (env_.line_port) return env_.line_port->Look();
  return qv::DeviceAnswers(*target_.platform, target_.registry.get(), target_.port, env_.clock,
                           env_.trace);
}

DeviceWatch DeviceSession::Watch() {
  return DeviceWatch([this] { return DeviceAnswers(); }, env_.clock,
                     [this] { return env_.interrupted.load(); },
                     [this](const std::string& text) { ui_.ShowStage(text); });
}

bool DeviceSession::WaitForReplug() {
  DeviceWatch watch = Watch();
  ui_.EnterPhase(JobPhase::kWaiting);
  replug_ = qv::WaitForReplug(watch, options_.connect_timeout_ms, options_.settle_ms);
  ui_.EnterPhase(JobPhase::kIdle);
  if (replug_ == WaitOutcome::kTimedOut) ui_.ShowError(texts::kReplugTimedOut);
  return replug_ == WaitOutcome::kDone;
}

int RunDeviceJob(const Options& options, Environment& env, const DeviceJob& job) {
  auto target = ChooseTarget(options, env);
  if (!target) return kExitFailed;
  DeviceSession s(env, options, std::move(*target));
  WindowFields fields;
  JobGuard guard;
  JobContext ctx{s.Link(), &s.UI(), s.Clock(), [&s] { return s.FindDevicePort(); }, fields, guard};
  ctx.backup_folder = PathFromText(options.output_dir);
  try {
    JobResult result = job(s, ctx);
    TellJson(result, env);
    return ExitOf(result, s, env);
  } catch (const Exception& e) {
    // What the desktop program shows in its top-level error box.
    s.UI().ShowError(e.what());
    return kExitFailed;
  }
}

}  // namespace qv::cli
