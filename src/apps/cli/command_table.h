#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "apps/cli/cli_commands.h"
#include "apps/cli/options.h"

namespace qv::cli {

// A command's form in the usage text: its synopsis and what it does, each line as printed (a
// synopsis may run over two lines).
struct CommandUsage {
  std::string_view synopsis;
  std::string_view text;
};

// How many file names follow a command: from `least` to `most`. A line runs a command on the
// device it serves, with its fewest files (a diff with the device, not of two files).
struct FileCount {
  size_t least = 0;
  size_t most = 0;
};

// One command of the command line: its name and files for the parser, its check and run for
// RunCommand, its lines in the usage text.
struct CommandRow {
  std::string_view name;
  Command command;
  FileCount files;     // the file names that follow it
  bool in_line;        // a line can run it on one device after another
  CommandCheck check;  // looks at its input before any port is opened; null: nothing to check
  CommandRun run;
  CommandUsage usage;
  CommandUsage other_usage = {};  // a second form with a synopsis of its own; empty: none
};

// Every command, in the order of the usage text.
std::span<const CommandRow> CommandTable();

// The command named so, or null.
const CommandRow* FindCommand(std::string_view name);
const CommandRow* FindCommand(Command command);

}  // namespace qv::cli
