/*
 * Gives the CLI the device registry for this system, built over the given port table.
 */
#include "apps/cli/system_registry.h"

#include "platform/this_system.h"

namespace qv::cli {

std::unique_ptr<platform::DeviceRegistry> ThisSystemDeviceRegistry(
    const platform::PortTable& table) {
  return platform::MakeSystemDeviceRegistry(table);
}

}  // namespace qv::cli
