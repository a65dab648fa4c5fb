#include "shell/ports_listing.h"

#include "common/exception.h"
#include "platform/device_registry.h"
#include "platform/port_name.h"
#include "platform/serial_port.h"
#include "shell/device_look.h"
#include "shell/friendly_name.h"

namespace qv {
namespace {

// The device's USB entries by the port they name, as the search reads it: "Holtek" and "COMn",
// else the port the system gave the entry (Windows' own driver); each with its friendly name and
// details. Entries whose names cannot be read or name no port are left out of the listing.
void AddUsbEntries(platform::DeviceRegistry& registry, std::vector<PortRow>& rows) {
  for (const auto& instance : registry.InstanceNames()) {
    try {
      std::string name = registry.FriendlyName(instance).value_or("");
      std::optional<int> n = PortOfFriendlyName(name);
      if (!n) n = SystemPortOfEntry(registry.Details(instance).port_name, name);
      for (auto& row : rows) {
        if (!n || row.number != *n || !row.friendly_name.empty()) continue;
        platform::InstanceDetails details = registry.Details(instance);
        row.friendly_name = name;
        row.instance = instance;
        row.socket = details.socket;
        row.serial_number = details.serial_number;
      }
    } catch (const Exception&) {
      // The search stops at such an entry with its text, which the auto line shows.
    }
  }
}

// A port's row before the USB entries are looked at: its number and device path.
PortRow PortRowOf(platform::SerialPlatform& serial, int n) {
  PortRow row;
  row.number = n;
  row.path = serial.DevicePath(n);
  return row;
}

std::string Field(const std::string& text) {
  if (text.empty()) return "-";
  std::string out = text;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return out;
}

}  // namespace

AutoPick SearchAsAutoWould(platform::SerialPlatform& serial, platform::DeviceRegistry& registry,
                           platform::Clock& clock, HeldPorts held) {
  AutoPick pick;
  try {
    if (auto n = FindDevicePortQuietly(serial, registry, clock, held)) {
      pick.kind = AutoPick::Kind::kPort;
      pick.number = *n;
      pick.path = serial.DevicePath(*n);
    }
  } catch (const Exception& e) {
    pick.kind = AutoPick::Kind::kError;
    pick.reason = e.what();
  }
  return pick;
}

std::string PortText(int n, const std::string& path) {
  if (n == 0) return path;
  return platform::ComName(n) + " (" + path + ")";
}

PortRow DescribePort(platform::SerialPlatform& serial, platform::DeviceRegistry* registry, int n) {
  std::vector<PortRow> rows = {PortRowOf(serial, n)};
  if (registry) AddUsbEntries(*registry, rows);
  return rows.front();
}

PortsReport ListPorts(platform::SerialPlatform& serial, platform::DeviceRegistry* registry,
                      platform::Clock& clock) {
  PortsReport report;
  for (int n = 1; n <= platform::kMaxPort; ++n) {
    if (serial.Probe(n)) report.rows.push_back(PortRowOf(serial, n));
  }
  report.pick.kind = AutoPick::Kind::kUnavailable;
  if (registry) {
    AddUsbEntries(*registry, report.rows);
    report.pick = SearchAsAutoWould(serial, *registry, clock);
  }
  return report;
}

std::string FormatPortsListing(const std::vector<PortRow>& rows, const AutoPick& pick) {
  std::string out;
  for (const auto& row : rows) {
    out += platform::ComName(row.number) + '\t' + Field(row.path) + '\t' +
           Field(row.friendly_name) + '\t' + Field(row.socket) + '\t' + Field(row.serial_number) +
           '\n';
  }
  out += "auto\t";
  switch (pick.kind) {
    case AutoPick::Kind::kPort:
      out += platform::ComName(pick.number) + '\t' + Field(pick.path);
      break;
    case AutoPick::Kind::kNone:
      out += "none";
      break;
    case AutoPick::Kind::kUnavailable:
      out += "unavailable";
      break;
    case AutoPick::Kind::kError:
      out += "error\t" + Field(pick.reason);
      break;
  }
  return out + '\n';
}

}  // namespace qv
