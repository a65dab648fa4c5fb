#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qv::platform {

// What else the system knows of one of the device's USB entries. Every field may be empty where
// the system does not say it.
struct InstanceDetails {
  // The port the system gave the entry, "COMn": on Windows the value "PortName" of the
  // instance's "Device Parameters"; on Linux the tty's COM name through the port table.
  std::string port_name;
  // The device's USB serial number string, where it has one.
  std::string serial_number;
  // The name that stays with the USB socket the device is plugged into, whichever device is in
  // it and however often it is re-plugged: on Linux the /dev/serial/by-path/... link of the
  // interface's tty; on Windows the port name, which the system keeps for a socket when the device
  // has no serial number.
  std::string socket;
};

// The device's USB entries as the operating system lists them: on Windows the instance subkeys
// of HKLM\SYSTEM\CurrentControlSet\Enum\USB\Vid_04d9&Pid_8008&MI_00 and their "FriendlyName"
// values; on Linux the USB interfaces 04d9:8008 interface 00 found in sysfs, each given a
// friendly name that carries "Holtek" and ends with its "(COMn)".
class DeviceRegistry {
 public:
  virtual ~DeviceRegistry() = default;
  // The instance names in the order the system enumerates them; empty when the device key is
  // missing or cannot be opened.
  virtual std::vector<std::string> InstanceNames() = 0;
  // The friendly name of one instance; nothing when the instance or its value is missing.
  // A value that is not text raises Exception with the system's reason.
  virtual std::optional<std::string> FriendlyName(const std::string& instance) = 0;
  // The rest of what the system knows of one instance; all empty where it says nothing.
  virtual InstanceDetails Details(const std::string& /*instance*/) { return {}; }
};

}  // namespace qv::platform
