// quorvane-cli: the three jobs of the service tool, the device's identity and the port list,
// from a terminal or a script.

#include <iostream>
#include <string>
#include <vector>

#include "apps/cli/cli_options.h"
#include "apps/cli/commands.h"
#include "apps/cli/connection_cancel.h"
#include "apps/cli/interrupt.h"
#include "platform/app_folders.h"
#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/ini_file.h"
#include "platform/port_table.h"
#include "platform/process.h"
#include "platform/this_system.h"

#ifndef QV_VERSION
#define QV_VERSION "unknown"
#endif

namespace {

// The name of the main program's ini file.
const std::filesystem::path kIniName = "quorvane.ini";

// The main program's folders: its ini file beside this executable, or in the user's folder for it
// when the programs are installed (AppFoldersFor says which), and its safety copies.
qv::platform::AppFolders MainProgramFolders() {
  return qv::platform::AppFoldersFor(qv::platform::ExecutablePath(), kIniName);
}

// The device's USB entries, their COMn numbers through the same port table as the ports.
std::unique_ptr<qv::platform::DeviceRegistry> MakeRegistry(const std::filesystem::path& ini_path) {
  qv::TIniFile ini(ini_path);
  return qv::platform::MakeSystemDeviceRegistry(qv::platform::PortTable::ForThisSystem(&ini));
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qv::cli;
  // Before anything can load a library: none from this program's folder or the current one.
  qv::platform::RestrictLibrarySearch();
  // First after that, so that the console shows every text of the program as the UTF-8 it is.
  InstallInterruptHandler();
  ParseResult parsed = ParseCommandLine(qv::platform::CommandLineArguments(argc, argv));
  if (std::holds_alternative<ShowHelp>(parsed)) {
    std::cout << UsageText();
    return kExitOk;
  }
  if (std::holds_alternative<ShowVersion>(parsed)) {
    std::cout << "quorvane-cli " << QV_VERSION << '\n';
    return kExitOk;
  }
  if (const auto* error = std::get_if<UsageError>(&parsed)) {
    return ReportUsageError(*error, std::cout, std::cerr);
  }

  qv::platform::AppFolders folders = MainProgramFolders();
  std::filesystem::path ini_path = folders.settings / kIniName;
  Environment env{std::cout,
                  std::cerr,
                  std::cin,
                  IsTerminal(0),
                  IsTerminal(2),
                  qv::platform::SystemClock(),
                  InterruptFlag(),
                  ini_path,
                  [&ini_path] { return MakeRegistry(ini_path); },
                  [](qv::JobPhase phase) { SetInterruptible(StopsAtOnce(phase)); },
                  folders.safety_copies};
  return RunCommand(std::get<Options>(parsed), env);
}
