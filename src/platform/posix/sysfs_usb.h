#pragma once

#include <filesystem>
#include <string>

namespace qv::platform {

// The tty of a USB interface in sysfs ("ttyACM0", "ttyUSB1"): "tty/ttyACMx" for CDC ACM,
// "ttyUSBx" for the USB serial drivers; empty when the interface has none.
std::string TtyOfInterface(const std::filesystem::path& interface_dir);

// The group that owns a device node, when it is one a user can be put in: empty for root's group
// or when the node or its group cannot be looked up.
std::string NodeGroupName(const std::string& path);

}  // namespace qv::platform
