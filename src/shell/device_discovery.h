#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace qv {

class TKV_RS_Base;
namespace platform {
class DeviceRegistry;
}

// What the search does with a port that another program holds. kTake: the search ends there, as
// the established search does (on Linux a held port is there at the scan, and only its open
// fails; the job then says why the port cannot be had). kPassOver: the search goes on with the
// next entry, for a caller that must never take a device another program is working with. On
// Windows the scan already counts a held port as absent.
enum class HeldPorts { kTake, kPassOver };

// The device search that runs before every job. With auto_detect off it returns true at once and
// touches nothing. Otherwise it rescans the ports, refills instance_list with the device's USB
// entries, and opens (at the link's baud rate) the port of the first entry whose friendly name
// carries "Holtek" and "COMn" with COMn present now (and, with HeldPorts::kPassOver, not held by
// another program). Ports 0 and above 99 lie outside the port table and are passed over. Where no
// such entry is found, it goes through the entries once more and takes the port that the system
// gave each one (Windows' own driver names the device without "Holtek"): its "PortName", else the
// "(COMn)" that ends its friendly name, again only when COMn is present now. When no entry fits
// it shows "Не вижу МК." and returns false. A friendly name whose port text is no number, or that
// is not text, raises Exception.
bool FindDevicePort(bool auto_detect, TKV_RS_Base& link, platform::DeviceRegistry& registry,
                    std::vector<std::string>& instance_list, HeldPorts held = HeldPorts::kTake);

// What the port manager says of candidate port n once OpenPort(n) has run.
struct CandidateOpen {
  int port_number = 0;  // the manager's PortNumber: n when the scan found COMn
  bool open = false;
  std::error_code error;  // why the open failed
};

// Whether the search ends at candidate port n: the manager kept n as its port, unless held ports
// are passed over and the open failed because another program holds the port. An open that
// failed for another reason (no rights) ends the search there, so the job says that reason.
bool CandidateTaken(int n, const CandidateOpen& result, HeldPorts held);

inline constexpr const char* kDeviceNotSeen = "Не вижу МК.";

}  // namespace qv
