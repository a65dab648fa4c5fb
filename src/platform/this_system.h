#pragma once

#include <memory>

#include "platform/device_registry.h"
#include "platform/port_table.h"

namespace qv::platform {

// What the systems this program is built for do differently, chosen when it is built: each
// system's folder defines these (posix/this_system_posix.cpp, win32/this_system_win32.cpp), as
// it defines PortTable::ForThisSystem.

// How a serial device is named on a command line: by its device path (POSIX), or by its port
// name, which reaches COM10 and above only with the device prefix "\\.\" (Windows).
enum class PathStyle { kPosix, kWindows };
PathStyle ThisSystemPathStyle();

// The device's USB entries as this system lists them: the registry's instance keys on Windows,
// the USB interfaces in sysfs on Linux (named with the table's COMn).
std::unique_ptr<DeviceRegistry> MakeSystemDeviceRegistry(const PortTable& table);

}  // namespace qv::platform
