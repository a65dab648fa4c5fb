// doctor: the connection diagnosis from the USB device to its answer, and the support bundle.

#include "apps/cli/doctor_command.h"

#include <memory>

#include "apps/cli/command_output.h"
#include "apps/cli/device_path.h"
#include "apps/cli/json_result.h"
#include "jobs/file_io.h"
#include "platform/app_folders.h"
#include "platform/device_registry.h"
#include "platform/error_text.h"
#include "platform/process.h"
#include "platform/table_serial_platform.h"
#include "platform/this_system.h"
#include "shell/connection_diagnosis.h"
#include "shell/finding_report.h"
#include "shell/ports_listing.h"
#include "shell/support_bundle.h"

namespace qv::cli {
namespace {

// Turns the port option into what the diagnosis examines. --device gives a path in this system's
// style with number 0, and --port gives the number with no path.
DiagnosedPort DiagnosedPortOf(const Options& options) {
  switch (options.port_choice) {
    case PortChoice::kDevice:
      return {DiagnosedPort::Kind::kPath, 0,
              DevicePathFromArgument(options.device_path, platform::ThisSystemPathStyle())};
    case PortChoice::kNumber:
      return {DiagnosedPort::Kind::kNumber, options.port_number, {}};
    case PortChoice::kAuto:
      break;
  }
  // For --auto, and for any value outside the enum, the diagnosis gets a value-initialized
  // DiagnosedPort.
  return {};
}

// The folders whose settings files the bundle lists: the CLI's backups (the current folder, or
// --output-dir), the desktop program's, and the safety copies.
std::vector<std::filesystem::path> BackupFolders(const Options& options, const Environment& env) {
  std::vector<std::filesystem::path> folders{
      options.output_dir.empty() ? std::filesystem::path(".") : PathFromText(options.output_dir)};
  platform::AppFolders desktop =
      platform::AppFoldersFor(platform::ExecutablePath(), env.ini_path.filename());
  // Added only when it differs from the first folder, so one folder is not listed twice. The
  // comparison is by the paths' text, so "." and an absolute path to the same folder both stay.
  if (desktop.documents != folders.front()) folders.push_back(desktop.documents);
  // The safety copies' folder always comes last.
  folders.push_back(env.safety_copies);
  return folders;
}

BundleSources SourcesOf(const Options& options, Environment& env, const Finding& finding,
                        platform::SerialPlatform& ports) {
  BundleSources sources;
  sources.findings = {finding};
  sources.program = "quorvane-cli";
  sources.system = platform::DescribeThisSystem();
  std::unique_ptr<platform::DeviceRegistry> registry;
  // make_registry is empty when the build has no device discovery. The registry then stays null,
  // and ListPorts is given null.
  if (env.make_registry) registry = env.make_registry();
  PortsReport report = ListPorts(ports, registry.get(), env.clock);
  sources.ports_listing = FormatPortsListing(report.rows, report.pick);
  sources.ini_file = env.ini_path;
  // The empty default means a missing TraceFolder key leaves trace_folder unset.
  std::string traces = ReadIni(env).ReadString("Common", "TraceFolder", "");
  // A relative folder lies beside the ini file, as the desktop program reads it.
  if (!traces.empty()) sources.trace_folder = env.ini_path.parent_path() / PathFromText(traces);
  if (!options.journal_file.empty()) sources.journal = PathFromText(options.journal_file);
  sources.backup_folders = BackupFolders(options, env);
  sources.now = platform::LocalTimeNow();
  return sources;
}

// Writes the bundle; false after the problem has been written.
bool WriteBundleFile(const Options& options, Environment& env, CommandResult& result,
                     const Finding& finding, platform::SerialPlatform& ports) {
  const std::filesystem::path path = PathFromText(options.bundle_file);
  // On a failure the reason is written as the problem, and result.bundle stays unset.
  std::error_code ec = WriteBundle(path, SourcesOf(options, env, finding, ports));
  if (ec) {
    Problem(env, result,
            "cannot write the bundle " + options.bundle_file + ": " + platform::ErrorText(ec));
    return false;
  }
  TextOut(env) << "Отчёт для службы поддержки сохранён: " << options.bundle_file << "\n";
  result.bundle = options.bundle_file;
  return true;
}

}  // namespace

// The order matters. An exception from the diagnosis ends with kExitUsage before anything is
// printed. Otherwise the finding is printed and stored first, then the bundle is written with the
// same ports object. A finding that is Ok gives 0, any other gives kExitFailed, and a bundle that
// cannot be written turns even an Ok finding into kExitFailed.
int RunDoctor(const Options& options, Environment& env, const JobPlan& plan,
              platform::ConnectionFacts& facts) {
  CommandResult& result = *plan.result;
  TIniFile ini = ReadIni(env);
  // One port table, read from the ini file, serves both the diagnosis and the bundle's port
  // listing, so the two agree.
  platform::TableSerialPlatform ports(platform::PortTable::ForThisSystem(&ini));
  Finding finding;
  try {
    finding = DiagnoseConnection({ports, facts, env.clock}, DiagnosedPortOf(options));
  } catch (const std::exception& e) {
    Problem(env, result, std::string("the diagnosis could not run: ") + e.what());
    return kExitUsage;
  }
  TextOut(env) << FindingsText({finding}) << std::flush;
  result.findings = FindingsJson({finding});
  int status = finding.Ok() ? kExitOk : kExitFailed;
  if (!options.bundle_file.empty() && !WriteBundleFile(options, env, result, finding, ports))
    status = kExitFailed;
  return status;
}

int DoctorCommand(const Options& options, Environment& env, const JobPlan& plan) {
  // The system's facts live only for this call. Tests call RunDoctor with facts of their own.
  std::unique_ptr<platform::ConnectionFacts> facts = platform::MakeSystemConnectionFacts();
  return RunDoctor(options, env, plan, *facts);
}

}  // namespace qv::cli
