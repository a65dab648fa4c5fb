#pragma once

#include <string>

#include "platform/this_system.h"

namespace qv::cli {

using platform::PathStyle;

// The device path that --device PATH opens. POSIX paths are taken as given. On Windows a bare
// port name ("COM5", any letter case) becomes "\\.\COM5", the form that also reaches COM10 and
// above; a path that already has a device prefix is taken as given.
std::string DevicePathFromArgument(const std::string& argument, PathStyle style);

}  // namespace qv::cli
