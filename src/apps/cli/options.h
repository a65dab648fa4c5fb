#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "jobs/area_list.h"

namespace qv::cli {

// The program's exit status, a promise to the scripts that call it.
enum ExitCode : int {
  kExitOk = 0,
  kExitFailed = 1,       // the job failed: device, link, versions, file input or output
  kExitUsage = 2,        // a bad command line, or an input file refused before anything was sent
  kExitCancelled = 130,  // Ctrl-C
};

// diff answers as diff does: its 1 and 2 say the verdict and the trouble, not a failed job.
enum DiffExitCode : int {
  kExitSame = 0,
  kExitDifferent = 1,  // something a restore would write differs
  kExitTrouble = 2,    // no verdict: a file refused, the device not found or not answering
};

// How the device's port is found.
enum class PortChoice {
  kAuto,    // the main window's automatic search (the default)
  kDevice,  // --device PATH: one port at that path
  kNumber,  // --port N: COMn through the port table
};

enum class Command {
  kIdentify,
  kPorts,
  kBackup,
  kUpload,
  kRestore,
  kInfo,
  kService,
  kLine,
  kDoctor,
  kDiff,
};

struct Options {
  PortChoice port_choice = PortChoice::kAuto;
  std::string device_path;  // --device
  int port_number = 0;      // --port, 1..99
  // How long the connection loop keeps trying, in milliseconds; 0 means until Ctrl-C.
  int64_t connect_timeout_ms = 30000;

  Command command = Command::kIdentify;
  std::string file;         // upload, restore, info, service, diff: the (first) file named
  std::string second_file;  // diff A B: the file B; empty: A is compared with the device
  std::string output;       // backup and service --output: the backup's file; empty: by the naming
                            // rule
  bool assume_yes = false;  // restore --yes
  bool no_safety_copy = false;  // upload --no-safety-copy
  bool verify = false;          // restore --verify
  AreaList areas;               // restore --areas: only these areas; empty: every area
  bool dry_run = false;         // restore --dry-run: compare, write nothing

  std::string trace_file;  // --trace: the wire trace's file; empty: no trace
  bool json = false;       // --json: one JSON object on stdout at the end
  // restore --wait-replug: watch for the device to be re-plugged instead of asking; --settle
  // (also of service): the pause after it is back, in milliseconds.
  bool wait_replug = false;
  int64_t settle_ms = 10000;

  // line: the command it runs on one device after another (identify, backup, upload, restore,
  // service), and when it stops besides Ctrl-C.
  Command line_command = Command::kIdentify;
  uint32_t count = 0;            // --count: after this many devices; 0: no limit
  bool stop_on_failure = false;  // --stop-on-failure: after the first device that failed
  std::string journal_file;      // --journal: the file a record per device is appended to
  std::string output_dir;        // --output-dir: where the backups and safety copies go; empty:
                                 // the current folder
  std::string bundle_file;       // doctor --bundle: the support bundle's zip file; empty: none
};

// The command's name on the command line: "identify", "backup", ... (from the table of commands,
// command_table.cpp).
std::string_view CommandName(Command command);

}  // namespace qv::cli
