#pragma once

#include <string>

#include "apps/cli/options.h"
#include "jobs/service_cycle.h"
#include "platform/this_system.h"

namespace qv::cli {

// One word of a command line as the system's shell reads it: as it is when it holds nothing the
// shell would take otherwise; else quoted, in single quotes on POSIX (a quote inside as '\'')
// and in double quotes on Windows.
std::string ShellWord(const std::string& word, platform::PathStyle style);

// The command line that finishes by hand the work of a service cycle that stopped at a stage,
// for the same device as the cycle was given (--device or --port as given, nothing for --auto):
//   backup:                     the service again (nothing has been written to the device);
//   upload:                     the upload without a safety copy (the backup is one), then the
//                               restore of the backup after a re-plug, read back;
//   replug, restore, verify:    the restore of the backup after a re-plug, read back.
std::string FinishCommand(const Options& options, ServiceStage stopped_at,
                          const std::string& backup, platform::PathStyle style);

}  // namespace qv::cli
