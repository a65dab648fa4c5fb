#pragma once

#include <memory>
#include <string>
#include <system_error>

#include "platform/serial_port.h"

namespace qv::platform {

// Serial devices by path, one implementation per system.

// Opens the device exclusively for reading and writing, in plain byte transfer. Returns null and
// sets ec when it cannot be opened; a path that is no serial port is refused before anything is
// written to it (SerialError::kNotSerialPort).
std::unique_ptr<SerialPort> OpenSerialDevice(const std::string& path, std::error_code& ec);

// Whether a serial port is there at path now, found out without disturbing it; sets ec to the
// reason when it is not. Windows asks for the port without rights to it, so a port that another
// program holds is not there; POSIX looks at the device node and sysfs without opening anything
// (an open raises DTR and RTS, which resets many boards), so a port held elsewhere is there and
// only its open fails.
bool ProbeSerialDevice(const std::string& path, std::error_code& ec);

inline bool ProbeSerialDevice(const std::string& path) {
  std::error_code ec;
  return ProbeSerialDevice(path, ec);
}

// Whether an open failed because another program holds the port: the system's own codes for it
// (POSIX: EBUSY from the exclusive flag, EWOULDBLOCK from the lock; Windows: access denied,
// sharing violation, busy), or std::errc::device_or_resource_busy on any system.
bool HeldElsewhere(const std::error_code& ec);

// What the user can do about a device at path that could not be opened or found for this
// reason, as a clause to follow the system's words in a message; empty when those say it all.
std::string OpenAdvice(const std::string& path, const std::error_code& ec);

// The platform's own reasons for refusing a device, beside the system's error codes.
enum class SerialError {
  kNotSerialPort = 1,  // the path names no serial port: a file, a folder, another device
};
const std::error_category& SerialErrorCategory();
inline std::error_code make_error_code(SerialError e) {
  return {static_cast<int>(e), SerialErrorCategory()};
}

}  // namespace qv::platform

template <>
struct std::is_error_code_enum<qv::platform::SerialError> : std::true_type {};
