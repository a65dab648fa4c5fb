#pragma once

#include "apps/cli/cli_options.h"
#include "apps/cli/environment.h"

namespace qv::cli {

// Runs the command and returns the exit status. Every message has been written when it returns;
// with --json the result object is the last thing on stdout.
int RunCommand(const Options& options, Environment& env);

// Reports a command line that could not be parsed: the problem and the usage text on stderr,
// and, when --json was among the arguments, the JSON object on stdout. Returns the exit status.
int ReportUsageError(const UsageError& error, std::ostream& out, std::ostream& err);

}  // namespace qv::cli
