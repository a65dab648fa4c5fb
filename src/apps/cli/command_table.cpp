/*
 * The fixed table of commands that the parser, RunCommand and the usage text all consult. Lookups
 * scan the static array linearly, by name or by Command value, and return a pointer into it that
 * stays valid for the program's life. A row's check runs before any port is opened and its run
 * does the work; a null check means there is nothing to check. The order of the array is the order
 * of the usage text.
 */
#include "apps/cli/command_table.h"

namespace qv::cli {
namespace {

using C = Command;

// identify, doctor, info and ports have a null check, so CheckInput lets them straight through.
// Rows with in_line false (line, doctor, info, ports) cannot be run by line. files gives the
// fewest and most file names, so diff takes one or two. Usage strings hold one embedded newline
// per printed line, and only restore has an other_usage with a second synopsis. Names must stay
// unique, because FindCommand returns the first match.
constexpr CommandRow kCommands[] = {
    {.name = "identify",
     .command = C::kIdentify,
     .files = {0, 0},
     .in_line = true,
     .check = nullptr,
     .run = &IdentifyCommand,
     .usage = {"identify", "print the device's type and version: type=0x21 version=0x0405"}},
    {.name = "backup",
     .command = C::kBackup,
     .files = {0, 0},
     .in_line = true,
     .check = &CheckBackupOutput,
     .run = &BackupCommand,
     .usage = {"backup [--output FILE]",
               "save the device's settings (default name: YYYY_MM_DD_hh_mm.prmz\n"
               "in the current folder; _2, _3, ... when it is taken)"}},
    {.name = "upload",
     .command = C::kUpload,
     .files = {1, 1},
     .in_line = true,
     .check = &CheckFirmwareFile,
     .run = &UploadCommand,
     .usage = {"upload FILE.rom [--no-safety-copy]",
               "upload a firmware image; first the device's settings are saved\n"
               "in the folder of safety copies (the newest 20 are kept)"}},
    {.name = "restore",
     .command = C::kRestore,
     .files = {1, 1},
     .in_line = true,
     .check = &CheckRestoreInput,
     .run = &RestoreCommand,
     .usage = {"restore FILE.prmz [--yes] [--verify] [--areas LIST] [--dry-run]",
               "write saved settings back; without --yes asks to re-plug the\n"
               "device first (needs a terminal); --verify reads them back;\n"
               "--areas writes only the areas listed (2, or 1,3); --dry-run asks\n"
               "nothing, writes nothing and shows what would change (exit 0\n"
               "nothing would, 1 something would)"},
     .other_usage = {"restore FILE.prmz --wait-replug [--settle S] [--verify] [--areas LIST]",
                     "instead of asking, wait until the device is unplugged and plugged\n"
                     "back in, then S seconds more (default 10); no terminal needed;\n"
                     "the wait ends after --connect-timeout (exit 1)"}},
    {.name = "diff",
     .command = C::kDiff,
     .files = {1, 2},
     .in_line = true,
     .check = &CheckDiffInput,
     .run = &DiffCommand,
     .usage = {"diff A.prmz [B.prmz]",
               "show what a restore of A would change in the device, or of B in\n"
               "a device that holds A: each area's differing bytes, old -> new;\n"
               "nothing is written; exit 0 same, 1 different, 2 trouble"}},
    {.name = "service",
     .command = C::kService,
     .files = {1, 1},
     .in_line = true,
     .check = &CheckServiceInput,
     .run = &ServiceCommand,
     .usage = {"service FILE.rom [--output FILE] [--settle S]",
               "back up the settings, upload the firmware, wait for the device\n"
               "to be re-plugged, restore the backup and read it back"}},
    {.name = "line",
     .command = C::kLine,
     .files = {0, 0},
     .in_line = false,
     .check = &CheckLineInput,
     .run = &LineCommand,
     .usage = {"line COMMAND [ARGS] [--count N] [--stop-on-failure] [--journal FILE]\n"
               "     [--output-dir DIR]",
               "run COMMAND (identify, backup, upload, restore, diff or service)\n"
               "on one device after another: wait for a device, run it, wait\n"
               "until it is taken out; until Ctrl-C, N devices, or with\n"
               "--stop-on-failure the first that failed (for diff: differed),\n"
               "ending once that device is taken out too; a record per device\n"
               "is appended to FILE; backups and safety copies go to DIR; a\n"
               "restore waits --settle S (default 10) after the plug-in and asks\n"
               "nothing"}},
    {.name = "doctor",
     .command = C::kDoctor,
     .files = {0, 0},
     .in_line = false,
     .check = nullptr,
     .run = &DoctorCommand,
     .usage = {"doctor [--bundle FILE.zip] [--journal FILE]",
               "say why the device is not found and what to do: walk from USB to\n"
               "the device's answer and stop at the first broken link (only\n"
               "Identify is sent); --bundle writes a zip for support, with the\n"
               "last 50 records of the journal FILE"}},
    {.name = "info",
     .command = C::kInfo,
     .files = {1, 1},
     .in_line = false,
     .check = nullptr,
     .run = &InfoCommand,
     .usage = {"info FILE",
               "show a .rom's trailer and page count, or a .prmz's version word\n"
               "and area table"}},
    {.name = "ports",
     .command = C::kPorts,
     .files = {0, 0},
     .in_line = false,
     .check = nullptr,
     .run = &PortsCommand,
     .usage = {"ports",
               "list the present ports, their device paths and names, and the\n"
               "one --auto picks"}},
};

}  // namespace

// The array converts to a span over all its rows without copying them.
std::span<const CommandRow> CommandTable() {
  return kCommands;
}

// Returns the first row whose name matches exactly, letter case included; a later row with the
// same name would never be found.
const CommandRow* FindCommand(std::string_view name) {
  for (const CommandRow& row : kCommands) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// The same scan by enum value; a Command without a row gives null, which Dispatch reports as not
// built in.
const CommandRow* FindCommand(Command command) {
  for (const CommandRow& row : kCommands) {
    if (row.command == command) return &row;
  }
  return nullptr;
}

// An unknown command gives an empty view, so texts built with it, such as the trace's start line,
// simply lack the name.
std::string_view CommandName(Command command) {
  const CommandRow* row = FindCommand(command);
  return row ? row->name : std::string_view{};
}

}  // namespace qv::cli
