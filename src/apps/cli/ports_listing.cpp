/*
 * Lists the ports that pass the system's probe with their device paths, adds the friendly names of
 * the device's USB entries, and tells which port the automatic search would pick. The result is
 * formatted as tab-separated lines ending in an "auto" line. ListPorts builds the report through
 * AddFriendlyNames and SearchAsAutoWould. Without a registry, the names stay empty and the pick is
 * "unavailable".
 */
#include "apps/cli/ports_listing.h"

#include "common/exception.h"
#include "platform/device_registry.h"
#include "platform/port_name.h"
#include "platform/serial_port.h"
#include "shell/device_look.h"
#include "shell/friendly_name.h"

namespace qv::cli {
namespace {

// The friendly names of the device's USB entries by the port they name; entries whose names
// cannot be read or name no port are left out of the listing.
void AddFriendlyNames(platform::DeviceRegistry& registry, std::vector<PortRow>& rows) {
  // A row keeps the first friendly name that names its port, so later entries for the same COMn
  // are passed over. An entry whose name yields no port number changes no row.
  for (const auto& instance : registry.InstanceNames()) {
    try {
      std::string name = registry.FriendlyName(instance).value_or("");
      std::optional<int> n = PortOfFriendlyName(name);
      for (auto& row : rows) {
        if (n && row.number == *n && row.friendly_name.empty()) row.friendly_name = name;
      }
    } catch (const Exception&) {
      // The search stops at such an entry with its text, which the auto line shows.
    }
  }
}

std::string Field(const std::string& text) {
  if (text.empty()) return "-";
  std::string out = text;
  for (char& c : out) {
    // Control characters, tab and newline among them, become spaces so that a field cannot break
    // its tab-separated line. An empty field prints as "-".
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return out;
}

}  // namespace

AutoPick SearchAsAutoWould(platform::SerialPlatform& serial, platform::DeviceRegistry& registry,
                           platform::Clock& clock) {
  AutoPick pick;
  try {
    // A search error becomes kError carrying the exception's text instead of propagating. A search
    // that finds nothing leaves the pick as it was constructed.
    if (auto n = FindDevicePortQuietly(serial, registry, clock)) {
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

PortsReport ListPorts(platform::SerialPlatform& serial, platform::DeviceRegistry* registry,
                      platform::Clock& clock) {
  PortsReport report;
  // Every number from 1 through kMaxPort is probed in ascending order, so the rows come out sorted
  // by port number.
  for (int n = 1; n <= platform::kMaxPort; ++n) {
    if (serial.Probe(n)) report.rows.push_back({n, serial.DevicePath(n), {}});
  }
  report.pick.kind = AutoPick::Kind::kUnavailable;
  if (registry) {
    AddFriendlyNames(*registry, report.rows);
    report.pick = SearchAsAutoWould(serial, *registry, clock);
  }
  return report;
}

std::string FormatPortsListing(const std::vector<PortRow>& rows, const AutoPick& pick) {
  std::string out;
  for (const auto& row : rows) {
    out += platform::ComName(row.number) + '\t' + Field(row.path) + '\t' +
           Field(row.friendly_name) + '\n';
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

}  // namespace qv::cli
