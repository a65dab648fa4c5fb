#include "shell/device_discovery.h"

#include "common/messages.h"
#include "link/protocol.h"
#include "platform/device_registry.h"
#include "platform/serial_device.h"
#include "port/KV_RS_Base.h"
#include "shell/friendly_name.h"

namespace qv {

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
    // Outside COM1..COM32 there is no port to open: such an entry cannot be the device.
    if (!n || *n < 1 || *n > platform::kMaxPort) continue;
    link.OpenPort(*n);
    link.SetBaudRate(device::kBaudRate);
    if (CandidateTaken(*n, {link.PortNumber, link.PortOpen, link.LastError()}, held)) return true;
  }
  link.UserMessages().ShowError(kDeviceNotSeen);
  return false;
}

}  // namespace qv
