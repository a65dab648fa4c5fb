// identify: the device's type and version, as one line a script can read.

#include <cstdio>
#include <optional>
#include <string>

#include "apps/cli/cli_commands.h"
#include "apps/cli/command_output.h"
#include "apps/cli/device_session.h"
#include "jobs/device_door.h"

namespace qv::cli {

int IdentifyCommand(const Options& options, Environment& env, const JobPlan& plan) {
  std::optional<device::Identity> id;
  // id is captured by reference and set only after the door has opened.
  int status = RunDeviceJob(options, env, plan, [&](DeviceSession&, JobContext& ctx) -> JobResult {
    DeviceDoor door(ctx);
    if (!door.Open(/*process_messages=*/false)) return door.NotOpened();
    id = door.Device().identity;
    return door.Finish({});
  });
  // A failed run returns its own status. An ok run that set no identity also returns kExitOk, but
  // prints no line.
  if (status != kExitOk || !id) return status;
  char line[64];
  // For example, type 0x21 and version 0x405 give "type=0x21 version=0x0405".
  std::snprintf(line, sizeof line, "type=0x%02x version=0x%04x\n", id->type, id->version);
  TextOut(env) << line << std::flush;
  return kExitOk;
}

}  // namespace qv::cli
