/*
 * Supplies the POSIX port table, path style and sysfs device registry for this system.
 */
#include "platform/this_system.h"

#include "platform/ini_file.h"
#include "platform/posix/device_registry_sysfs.h"

namespace qv::platform {

PortTable PortTable::ForThisSystem(const TIniFile* ini) {
  PortTable table = PosixDefault();
  // A null ini keeps the POSIX defaults untouched.
  if (ini) table.ApplyOverrides(*ini);
  return table;
}

PathStyle ThisSystemPathStyle() {
  return PathStyle::kPosix;
}

std::unique_ptr<DeviceRegistry> MakeSystemDeviceRegistry(const PortTable& table) {
  return MakeSysfsDeviceRegistry(table);
}

}  // namespace qv::platform
