#include "shell/device_discovery.h"

#include "common/messages.h"
#include "link/protocol.h"
#include "platform/device_registry.h"
#include "platform/serial_device.h"
#include "link/KV_RS_Base.h"
#include "shell/friendly_name.h"

namespace qv {
namespace {

// Windows' own USB serial driver serves the device where the maker's driver is not installed,
// and names it in the system's words ("USB Serial Device (COM5)", "Последовательное устройство
// USB (COM5)"), without "Holtek". The device key (vendor, product, interface 00) names our device
// all the same, so its instances are gone through once more, each with the port the system gave
// it. A port that the scan did not find now is passed over without an open, as the first pass
// passes over a stale entry.
bool FindBySystemPortName(TKV_RS_Base& link, platform::DeviceRegistry& registry,
                          const std::vector<std::string>& instances, HeldPorts held) {
  for (const auto& instance : instances) {
    std::optional<int> n = SystemPortOfEntry(registry.Details(instance).port_name,
                                             registry.FriendlyName(instance).value_or(""));
    if (!n || !link.IsPresent(*n)) continue;
    link.OpenPort(*n);
    link.SetBaudRate(device::kBaudRate);
    if (CandidateTaken(*n, {link.PortNumber, link.PortOpen, link.LastError()}, held)) return true;
  }
  return false;
}

}  // namespace

bool CandidateTaken(int n, const CandidateOpen& result, HeldPorts held) {
  // OpenPort keeps n only when the scan found COMn; otherwise the entry is a stale one.
  if (result.port_number != n) return false;
  return held == HeldPorts::kTake || result.open || !platform::HeldElsewhere(result.error);
}

bool FindDevicePort(bool auto_detect, TKV_RS_Base& link, platform::DeviceRegistry& registry,
                    std::vector<std::string>& instance_list, HeldPorts held) {
  if (!auto_detect) return true;
  link.ScanPorts();
  instance_list = registry.InstanceNames();
  for (const auto& instance : instance_list) {
    std::optional<int> n = PortOfFriendlyName(registry.FriendlyName(instance).value_or(""));
    // Outside COM1..COM99 there is no port to open: such an entry cannot be the device.
    if (!n || *n < 1 || *n > platform::kMaxPort) continue;
    link.OpenPort(*n);
    link.SetBaudRate(device::kBaudRate);
    if (CandidateTaken(*n, {link.PortNumber, link.PortOpen, link.LastError()}, held)) return true;
  }
  if (FindBySystemPortName(link, registry, instance_list, held)) return true;
  link.UserMessages().ShowError(kDeviceNotSeen);
  return false;
}

}  // namespace qv
