#pragma once

#include <memory>
#include <string>
#include <system_error>

#include "platform/serial_port.h"

namespace qv::platform {

// Serial devices by path, one implementation per system.

// Opens the device exclusively for reading and writing, in plain byte transfer. Returns null and
// sets ec when it cannot be opened.
std::unique_ptr<SerialPort> OpenSerialDevice(const std::string& path, std::error_code& ec);

// Whether the device at path can be opened at this moment.
bool ProbeSerialDevice(const std::string& path);

}  // namespace qv::platform
