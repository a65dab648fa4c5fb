#include "apps/cli/commands.h"

#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "apps/cli/device_path.h"
#include "apps/cli/file_info.h"
#include "apps/cli/json_result.h"
#include "apps/cli/ports_listing.h"
#include "apps/cli/replug_wait.h"
#include "apps/cli/terminal_ui.h"
#include "common/exception.h"
#include "common/ini_file.h"
#include "jobs/connection.h"
#include "jobs/date_time_text.h"
#include "jobs/file_io.h"
#include "jobs/firmware_image.h"
#include "jobs/firmware_upload.h"
#include "jobs/job_session.h"
#include "jobs/job_texts.h"
#include "jobs/settings_backup.h"
#include "jobs/settings_file.h"
#include "jobs/settings_restore.h"
#include "jobs/trace_writer.h"
#include "link/KV_RS232.h"
#include "link/link_texts.h"
#include "platform/device_registry.h"
#include "platform/error_text.h"
#include "platform/message_pump.h"
#include "platform/serial_device.h"
#include "platform/table_serial_platform.h"
#include "platform/this_system.h"
#include "shell/device_discovery.h"

namespace qv::cli {
namespace {

void Problem(Environment& env, const std::string& text) {
  if (env.json) env.json->problem = text;
  env.err << "quorvane-cli: " << text << '\n' << std::flush;
}

// A refusal in the system's own words (a damaged file) on stderr; for --json it is the message.
void ShowRefusal(Environment& env, const std::string& text) {
  if (env.json) env.json->message = text;
  env.err << text << '\n' << std::flush;
}

// Where the texts go that a person reads on stdout: with --json stdout carries only the JSON
// object, so they go to stderr.
std::ostream& TextOut(Environment& env) {
  return env.json ? env.err : env.out;
}

// The main program's ini file, only read; a missing file reads as empty.
TIniFile ReadIni(const Environment& env) {
  return TIniFile(env.ini_path);
}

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

// The serial ports the command works with and the port it uses.
struct Target {
  std::unique_ptr<platform::TableSerialPlatform> platform;
  int port = 0;           // 0: the automatic search finds it
  std::string port_text;  // how messages name the port: "the device PATH", "COMn (PATH)"; empty
                          // while the automatic search has not found it
  std::unique_ptr<platform::DeviceRegistry> registry;
};

// Resolves --device, --port or --auto; nothing after the problem has been written.
std::optional<Target> ChooseTarget(const Options& options, Environment& env) {
  Target target;
  switch (options.port_choice) {
    case PortChoice::kDevice: {
      std::string path =
          DevicePathFromArgument(options.device_path, platform::ThisSystemPathStyle());
      target.port_text = "the device " + path;
      if (auto why = WhyNotThere(path)) {
        Problem(env, "cannot open " + target.port_text + ": " + *why);
        return std::nullopt;
      }
      target.platform =
          std::make_unique<platform::TableSerialPlatform>(platform::PortTable::SinglePath(path));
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
      if (auto why = WhyNotThere(path)) {
        Problem(env, "cannot open " + target.port_text + ": " + *why);
        return std::nullopt;
      }
      target.platform = std::make_unique<platform::TableSerialPlatform>(std::move(table));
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
          std::make_unique<platform::TableSerialPlatform>(platform::PortTable::ForThisSystem(&ini));
      target.registry = env.make_registry();
      return target;
    }
  }
  return std::nullopt;
}

// The link and the terminal user interface of one command that talks to the device.
class DeviceSession {
 public:
  DeviceSession(Environment& env, const Options& options, Target target)
      : env_(env),
        options_(options),
        cancel_(env.clock, env.interrupted, options.connect_timeout_ms),
        clock_(env.clock, cancel_),
        ui_({TextOut(env), env.err, env.in, env.stderr_is_terminal}, cancel_),
        target_(std::move(target)),
        observers_({env.trace, &identity_}),
        link_(*target_.platform, ui_, clock_, pump_) {
    if (env.on_phase) cancel_.SetPhaseListener(env.on_phase);
    if (target_.port != 0) link_.PortNumber = target_.port;
    ui_.SetTrace(env.trace);
    link_.SetObserver(&observers_);
  }

  ~DeviceSession() {
    if (!env_.json) return;
    if (identity_.Identity()) env_.json->device = identity_.Identity();
    if (!ui_.LastMessage().empty()) env_.json->message = ui_.LastMessage();
  }

  TKV_RS& Link() { return link_; }
  TerminalUI& UI() { return ui_; }
  ConnectionCancel& Cancel() { return cancel_; }
  platform::Clock& Clock() { return clock_; }

  // The jobs' first step. --auto runs the main window's search, which leaves the port it finds
  // open; a named port is opened the same way. A port that is there but cannot be had (held by
  // another program, no permission) ends the command at once with the system's reason, which
  // the link keeps, instead of the connection wait running out.
  bool FindDevicePort() {
    if (target_.registry) {
      if (!qv::FindDevicePort(true, link_, *target_.registry, instances_)) return false;
    } else if (!link_.IsPresent(target_.port)) {
      Problem(env_, target_.platform->DevicePath(target_.port) + " cannot be opened any more");
      return false;
    } else {
      link_.OpenPort(target_.port);
    }
    if (link_.PortOpen) return true;
    const std::string& path = target_.platform->DevicePath(link_.PortNumber);
    std::string port =
        target_.port_text.empty() ? PortText(link_.PortNumber, path) : target_.port_text;
    Problem(env_, "cannot open " + port + ": " + OpenFailureText(path, link_.LastError()));
    return false;
  }

  // restore --wait-replug: watches the device go away and come back in place of the question;
  // true when it is back and the settle time has passed.
  bool WaitForReplug() {
    auto look = [this] {
      return DeviceAnswers(*target_.platform, target_.registry.get(), target_.port, env_.clock,
                           env_.trace);
    };
    auto stage = [this](const std::string& text) { ui_.ShowStage(text); };
    ReplugWait wait(look, env_.clock, env_.interrupted, stage,
                    {options_.connect_timeout_ms, options_.settle_ms});
    replug_ = wait.Run();
    if (replug_ == ReplugOutcome::kTimedOut) ui_.ShowError(texts::kReplugTimedOut);
    return replug_ == ReplugOutcome::kBack;
  }
  std::optional<ReplugOutcome> Replug() const { return replug_; }

 private:
  Environment& env_;
  const Options& options_;
  ConnectionCancel cancel_;
  InterruptibleClock clock_;
  TerminalUI ui_;
  Target target_;
  platform::NullMessagePump pump_;
  IdentityWatch identity_;
  LinkObserverList observers_;
  TKV_RS link_;
  std::vector<std::string> instances_;
  std::optional<ReplugOutcome> replug_;
};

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
      if (s.Replug() == ReplugOutcome::kTimedOut) return kExitFailed;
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

int RunIdentify(const Options& options, Environment& env) {
  auto target = ChooseTarget(options, env);
  if (!target) return kExitFailed;
  DeviceSession s(env, options, std::move(*target));
  if (!s.FindDevicePort()) return kExitFailed;
  std::string last_failure;
  std::optional<device::Identity> id;
  {
    JobSession session(s.Link());
    ProgressDialog& progress = session.ShowProgress(s.UI());
    id = WaitForDevice(s.Link(), s.UI(), progress, s.Clock(), &last_failure);
  }
  if (!id) return ConnectionStopped(s, last_failure);
  char line[64];
  std::snprintf(line, sizeof line, "type=0x%02x version=0x%04x\n", id->type, id->version);
  TextOut(env) << line << std::flush;
  return kExitOk;
}

int RunPorts(Environment& env) {
  TIniFile ini = ReadIni(env);
  platform::TableSerialPlatform serial(platform::PortTable::ForThisSystem(&ini));
  std::unique_ptr<platform::DeviceRegistry> registry;
  if (env.make_registry) registry = env.make_registry();
  PortsReport report = ListPorts(serial, registry.get(), env.clock);
  TextOut(env) << FormatPortsListing(report.rows, report.pick) << std::flush;
  if (env.json) env.json->ports = std::move(report);
  return kExitOk;
}

int RunInfo(const Options& options, Environment& env) {
  FileKind kind = KindOfFile(PathFromText(options.file));
  if (kind == FileKind::kUnknown) {
    Problem(env, "info takes a .rom or a .prmz file, not '" + options.file + "'");
    return kExitUsage;
  }
  if (env.json) env.json->file = options.file;
  try {
    std::vector<uint8_t> bytes = ReadWholeFile(PathFromText(options.file));
    if (kind == FileKind::kFirmware) {
      FirmwareFacts facts = FirmwareFactsOf(std::move(bytes));
      TextOut(env) << DescribeFirmwareFile(facts) << std::flush;
      if (env.json) env.json->firmware = facts;
    } else {
      SettingsFacts facts = SettingsFactsOf(bytes);
      TextOut(env) << DescribeSettingsFile(facts) << std::flush;
      if (env.json) env.json->settings = std::move(facts);
    }
    return kExitOk;
  } catch (const Exception& e) {
    ShowRefusal(env, e.what());
    return kExitUsage;
  }
}

// Reads and checks the file named on the command line with the jobs' own checks, before any port
// is opened; false after the refusal has been written. What the file says goes to --json.
bool InputAccepted(const Options& options, Environment& env) {
  try {
    switch (options.command) {
      case Command::kUpload: {
        FirmwareFacts facts = FirmwareFactsOf(ReadWholeFile(PathFromText(options.file)));
        if (env.json) env.json->firmware = facts;
        return true;
      }
      case Command::kRestore: {
        SettingsFacts facts = SettingsFactsOf(ReadWholeFile(PathFromText(options.file)));
        if (env.json) env.json->settings = std::move(facts);
        return true;
      }
      case Command::kBackup: {
        // The file the backup will write, checked before the device is read: a folder that
        // does not exist or takes no new file is refused now, not after the 127 blocks.
        std::filesystem::path output = options.file.empty()
                                           ? std::filesystem::path(SettingsFileName(LocalNow()))
                                           : PathFromText(options.file);
        try {
          CheckFileWritable(output);
        } catch (const Exception&) {
          // A folder that is not there is said so; any other refusal with the system's words.
          std::filesystem::path folder = output.parent_path();
          std::error_code ec;
          if (folder.empty() || std::filesystem::is_directory(folder, ec)) throw;
          Problem(env, "the folder " + PathText(folder) + " of --output does not exist");
          return false;
        }
        return true;
      }
      default:
        return true;
    }
  } catch (const Exception& e) {
    ShowRefusal(env, e.what());
    return false;
  }
}

JobResult RunJobOf(const Options& options, JobContext& ctx) {
  switch (options.command) {
    case Command::kUpload:
      return UploadFirmware(ctx);
    case Command::kBackup:
      return BackupSettings(ctx, options.file.empty() ? std::nullopt
                                                      : std::optional<std::filesystem::path>(
                                                            PathFromText(options.file)));
    default:
      return RestoreSettings(ctx);
  }
}

// The file a backup without --output wrote, for --json: its closing message names it, after
// the date and time rule.
std::optional<std::string> BackupFileOf(const std::string& message) {
  std::string_view saved = texts::kSavedToFile;
  if (!message.starts_with(saved)) return std::nullopt;
  return message.substr(saved.size());
}

int RunJob(const Options& options, Environment& env) {
  if (env.json && !options.file.empty()) env.json->file = options.file;
  if (options.command == Command::kRestore && !options.assume_yes && !options.wait_replug &&
      !env.stdin_is_terminal) {
    Problem(env,
            "restore asks to re-plug the device first and needs a terminal for the answer; give "
            "--yes to answer it beforehand");
    return kExitUsage;
  }
  if (!InputAccepted(options, env)) return kExitUsage;
  auto target = ChooseTarget(options, env);
  if (!target) return kExitFailed;
  DeviceSession s(env, options, std::move(*target));
  s.UI().SetAssumeYes(options.assume_yes);
  if (options.wait_replug) s.UI().SetAnswer([&s] { return s.WaitForReplug(); });
  if (!options.file.empty() && options.command != Command::kBackup) {
    s.UI().SetChosenFile(PathFromText(options.file));
  }
  WindowFields fields;
  JobGuard guard;
  JobContext ctx{s.Link(), s.UI(), s.Clock(), [&s] { return s.FindDevicePort(); }, fields, guard};
  int status = kExitFailed;
  try {
    status = ExitOf(RunJobOf(options, ctx), s, env);
  } catch (const Exception& e) {
    // What the desktop program shows in its top-level error box.
    s.UI().ShowError(e.what());
  }
  if (env.json && !env.json->file && options.command == Command::kBackup) {
    env.json->file = BackupFileOf(s.UI().LastMessage());
  }
  return status;
}

int Dispatch(const Options& options, Environment& env) {
  try {
    switch (options.command) {
      case Command::kIdentify:
        return RunIdentify(options, env);
      case Command::kPorts:
        return RunPorts(env);
      case Command::kInfo:
        return RunInfo(options, env);
      case Command::kBackup:
      case Command::kUpload:
      case Command::kRestore:
        return RunJob(options, env);
    }
  } catch (const std::exception& e) {
    ShowRefusal(env, e.what());
  }
  return kExitFailed;
}

// Opens the trace file before anything is sent; false after the problem has been written.
bool OpenTrace(const Options& options, Environment& env, std::unique_ptr<TraceWriter>& trace) {
  if (options.trace_file.empty()) return true;
  std::error_code ec;
  trace = TraceWriter::Create(PathFromText(options.trace_file), ec);
  if (!trace) {
    Problem(env,
            "cannot write the trace file " + options.trace_file + ": " + platform::ErrorText(ec));
    return false;
  }
  trace->Start("quorvane-cli " + std::string(CommandName(options.command)));
  return true;
}

}  // namespace

int RunCommand(const Options& options, Environment& env) {
  int64_t started = env.clock.NowMs();
  CommandResult result;
  result.command = CommandName(options.command);
  env.json = options.json ? &result : nullptr;
  std::unique_ptr<TraceWriter> trace;
  int status = kExitUsage;
  if (OpenTrace(options, env, trace)) {
    env.trace = trace.get();
    status = Dispatch(options, env);
    if (trace) trace->End(status);
  }
  if (options.json)
    env.out << RenderJson(result, status, env.clock.NowMs() - started) << std::flush;
  env.trace = nullptr;
  env.json = nullptr;
  return status;
}

int ReportUsageError(const UsageError& error, std::ostream& out, std::ostream& err) {
  err << "quorvane-cli: " << error.problem << "\n\n" << UsageText() << std::flush;
  if (error.json) out << RenderUsageErrorJson(error.problem, kExitUsage) << std::flush;
  return kExitUsage;
}

}  // namespace qv::cli
