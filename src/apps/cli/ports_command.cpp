// ports: the present ports, their device paths and friendly names, and the one --auto picks.

#include <memory>

#include "apps/cli/cli_commands.h"
#include "apps/cli/command_output.h"
#include "apps/cli/json_result.h"
#include "platform/device_registry.h"
#include "platform/table_serial_platform.h"
#include "shell/ports_listing.h"

namespace qv::cli {

int PortsCommand(const Options&, Environment& env, const JobPlan& plan) {
  TIniFile ini = ReadIni(env);
  platform::TableSerialPlatform serial(platform::PortTable::ForThisSystem(&ini));
  std::unique_ptr<platform::DeviceRegistry> registry;
  if (env.make_registry) registry = env.make_registry();
  PortsReport report = ListPorts(serial, registry.get(), env.clock);
  TextOut(env) << FormatPortsListing(report.rows, report.pick) << std::flush;
  plan.result->ports = std::move(report);
  return kExitOk;
}

}  // namespace qv::cli
