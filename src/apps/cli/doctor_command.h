#pragma once

#include "apps/cli/environment.h"
#include "apps/cli/job_plan.h"
#include "apps/cli/options.h"

namespace qv::platform {
class ConnectionFacts;
}

namespace qv::cli {

// doctor: walks the chain from the USB device to its answer and reports the first broken link
// (its code, its Russian text, the facts seen) on stdout, or with --json as the result's
// "findings"; with --bundle FILE.zip it also writes the support bundle. Exit status 0 when the
// device answered, 1 for any other finding (or a bundle that could not be written), 2 when the
// diagnosis itself could not run. Only Identify is sent; nothing is written but the bundle.
// (DoctorCommand, cli_commands.h.) The same with the system's facts given, for tests.
int RunDoctor(const Options& options, Environment& env, const JobPlan& plan,
              platform::ConnectionFacts& facts);

}  // namespace qv::cli
