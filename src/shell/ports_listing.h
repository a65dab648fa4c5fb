#pragma once

#include <string>
#include <vector>

#include "shell/device_discovery.h"

namespace qv::platform {
class Clock;
class DeviceRegistry;
class SerialPlatform;
}  // namespace qv::platform

namespace qv {

// One present port as the ports command lists it.
struct PortRow {
  int number = 0;             // n of COMn
  std::string path;           // its device path
  std::string friendly_name;  // of the device's USB entry naming COMn; empty: none
  // What the system knows of that entry, each empty where it says nothing: the entry's name,
  // the name that stays with the USB socket the device is plugged into (Linux: its
  // /dev/serial/by-path link; Windows: the port name), the device's USB serial number.
  std::string instance;
  std::string socket;
  std::string serial_number;
};

// Which port the automatic search would take.
struct AutoPick {
  enum class Kind { kPort, kNone, kUnavailable, kError };
  Kind kind = Kind::kNone;
  int number = 0;      // kPort
  std::string path;    // kPort
  std::string reason;  // kError: the search's own text
};

struct PortsReport {
  std::vector<PortRow> rows;
  AutoPick pick;
};

// Probes COM1..COM99, names each present port after the device's USB entry that names it (with
// that entry's details), and runs the automatic search itself, so the report names exactly the
// port --auto would take. Without a registry (no device discovery on this system) the pick is
// kUnavailable.
PortsReport ListPorts(platform::SerialPlatform& serial, platform::DeviceRegistry* registry,
                      platform::Clock& clock);

// How messages name port n of the port table: "COMn (PATH)"; the path alone where the port table
// names no COMn (n is 0).
std::string PortText(int n, const std::string& path);

// Port n as the listing describes it: its device path, and the device's USB entry naming it with
// that entry's details (none without a registry). What a line's journal says of the port it
// served a device on.
PortRow DescribePort(platform::SerialPlatform& serial, platform::DeviceRegistry* registry, int n);

// Runs the automatic search as --auto would, quietly, and says which port it took. With
// HeldPorts::kPassOver (a production line's search) a port that another program holds is passed
// over and the search goes on.
AutoPick SearchAsAutoWould(platform::SerialPlatform& serial, platform::DeviceRegistry& registry,
                           platform::Clock& clock, HeldPorts held = HeldPorts::kTake);

// The listing, one line per present port and a last line for the automatic search, fields
// separated by a tab: the port, its device path, the friendly name of the USB entry naming it,
// that entry's socket and its USB serial number, "-" for each that is not there:
//   COM1<TAB>/dev/ttyACM0<TAB>Holtek USB-UART (COM1)<TAB>/dev/serial/by-path/...<TAB>HT0042
//   COM17<TAB>/dev/ttyUSB0<TAB>-<TAB>-<TAB>-      (no USB entry names this port)
//   auto<TAB>COM1<TAB>/dev/ttyACM0                (or "auto<TAB>none", "auto<TAB>unavailable",
//                                                  "auto<TAB>error<TAB>text")
// Tabs and line breaks inside a name are written as blanks, so every line keeps its fields.
std::string FormatPortsListing(const std::vector<PortRow>& rows, const AutoPick& pick);

}  // namespace qv
