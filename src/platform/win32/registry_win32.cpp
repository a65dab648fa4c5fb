#include "platform/win32/registry_win32.h"

#include "common/exception.h"
#include "platform/win32/registry_key_win32.h"

namespace qv::platform::win32 {
namespace {

constexpr const char* kFriendlyName = "FriendlyName";
// Where the system's serial port drivers keep the name of the port they gave an instance.
constexpr const char* kDeviceParameters = "Device Parameters";
constexpr const char* kPortName = "PortName";

}  // namespace

RegistryDeviceRegistry::RegistryDeviceRegistry(HKEY root, std::string device_key)
    : root_(root), device_key_(std::move(device_key)) {}

std::vector<std::string> RegistryDeviceRegistry::InstanceNames() {
  return RegKey(root_, device_key_).SubkeyNames();
}

std::optional<std::string> RegistryDeviceRegistry::FriendlyName(const std::string& instance) {
  RegKey key(root_, device_key_ + "\\" + instance);
  if (!key) return std::nullopt;
  return key.Text(kFriendlyName);
}

// The port name that the serial driver wrote (the maker's driver and the system's usbser.sys
// alike) stays with the USB socket when the device has no serial number, as ours has none: the
// system gives a device the same COM number in the same socket. The serial number is not read:
// the instance key of the interface (MI_00) does not hold it, only the parent device's key
// does, and that one is reached only through the configuration manager's device tree.
InstanceDetails RegistryDeviceRegistry::Details(const std::string& instance) {
  InstanceDetails details;
  RegKey key(root_, device_key_ + "\\" + instance + "\\" + kDeviceParameters);
  if (!key) return details;
  try {
    details.port_name = key.Text(kPortName).value_or("");
  } catch (const Exception&) {
    // A value that is no text names no port: the entry says nothing of it.
  }
  details.socket = details.port_name;
  return details;
}

}  // namespace qv::platform::win32
