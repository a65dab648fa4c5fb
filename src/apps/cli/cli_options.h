#pragma once

#include <string>
#include <variant>
#include <vector>

#include "apps/cli/options.h"

namespace qv::cli {

// What the command line asks for besides running a command.
struct ShowHelp {};
struct ShowVersion {};
struct UsageError {
  std::string problem;  // one line, without the program's name
  bool json = false;    // --json was among the arguments: the error is reported as JSON too
};

using ParseResult = std::variant<Options, ShowHelp, ShowVersion, UsageError>;

// Parses the arguments after the program name. Pure: it opens, reads and prints nothing.
// Global options may stand before or after the command; "--" ends the options. A line that is
// refused asks for its answer as JSON when --json stands anywhere on it before "--".
ParseResult ParseCommandLine(const std::vector<std::string>& args);

// The usage text printed by --help (stdout) and after a usage error (stderr).
const char* UsageText();

}  // namespace qv::cli
