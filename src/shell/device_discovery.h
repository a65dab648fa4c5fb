#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TKV_RS_Base;
namespace platform {
class DeviceRegistry;
}

// The device search that runs before every job. With auto_detect off it returns true at once and
// touches nothing. Otherwise it rescans the ports, refills instance_list with the device's USB
// entries, and opens (at the link's baud rate) the port of the first entry whose friendly name
// carries "Holtek" and "COMn" with COMn present now. Ports 0 and above 99 lie outside the port
// table and are passed over. Where no such entry is found, it goes through the entries once more
// and takes the port that the system gave each one (Windows' own driver names the device without
// "Holtek"): its "PortName", else the "(COMn)" that ends its friendly name, again only when COMn
// is present now. When no entry fits it shows "Не вижу МК." and returns false. A friendly name
// whose port text is no number, or that is not text, raises Exception.
bool FindDevicePort(bool auto_detect, TKV_RS_Base& link, platform::DeviceRegistry& registry,
                    std::vector<std::string>& instance_list);

inline constexpr const char* kDeviceNotSeen = "Не вижу МК.";

}  // namespace qv
