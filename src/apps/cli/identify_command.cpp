// identify: the device's type and version, as one line a script can read.

#include <cstdio>
#include <optional>
#include <string>

#include "apps/cli/cli_commands.h"
#include "apps/cli/command_output.h"
#include "apps/cli/device_session.h"
#include "jobs/connection.h"
#include "jobs/job_session.h"

namespace qv::cli {

int IdentifyCommand(const Options& options, Environment& env) {
  std::optional<device::Identity> id;
  int status = RunDeviceJob(options, env, [&](DeviceSession& s, JobContext& ctx) -> JobResult {
    if (!ctx.FindDevicePort()) return {JobOutcome::kNotFound};
    std::string last_failure;
    JobSession session(s.Link());
    ProgressDialog& progress = session.ShowProgress(s.UI());
    id = WaitForDevice(s.Link(), s.UI(), progress, s.Clock(), &last_failure);
    return {id ? JobOutcome::kDone : JobOutcome::kCancelled, last_failure};
  });
  if (status != kExitOk || !id) return status;
  char line[64];
  std::snprintf(line, sizeof line, "type=0x%02x version=0x%04x\n", id->type, id->version);
  TextOut(env) << line << std::flush;
  return kExitOk;
}

}  // namespace qv::cli
