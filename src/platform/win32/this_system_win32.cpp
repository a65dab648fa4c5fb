#include "platform/this_system.h"

#include "platform/win32/registry_win32.h"

namespace qv::platform {

// Windows reaches its ports by their own names; the ini file has no say.
PortTable PortTable::ForThisSystem(const TIniFile*) {
  return WindowsDefault();
}

PathStyle ThisSystemPathStyle() {
  return PathStyle::kWindows;
}

std::unique_ptr<DeviceRegistry> MakeSystemDeviceRegistry(const PortTable&) {
  return std::make_unique<win32::RegistryDeviceRegistry>();
}

}  // namespace qv::platform
