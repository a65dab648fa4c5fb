#include "platform/posix/device_registry_sysfs.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/device_usb_ids.h"
#include "platform/posix/sysfs_attribute.h"
#include "platform/posix/sysfs_usb.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// Who vendor 04d9 is; with the ids, the name for the device when its own strings say nothing
// better.
constexpr std::string_view kVendorName = "Holtek";

// The device search takes the first "COM" of a friendly name as the port designation. USB
// strings of our own making must not carry one before it ("USB Virtual COM Port" would make the
// search fail on " P"), so the letters after a "C" are lowered there: "Virtual Com Port".
std::string WithoutPortMarker(std::string text) {
  for (size_t at = text.find("COM"); at != std::string::npos; at = text.find("COM", at + 1)) {
    text[at + 1] = 'o';
    text[at + 2] = 'm';
  }
  return text;
}

// The link in by_path that points at /dev/<tty>; the first by name when there are several
// (udev may make one for each naming scheme of the socket's path), so the name is stable.
std::string SocketOf(const fs::path& by_path, const std::string& tty) {
  std::vector<std::string> links;
  std::error_code ec;
  for (fs::directory_iterator it(by_path, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code link_ec;
    fs::path target = fs::read_symlink(it->path(), link_ec);
    if (!link_ec && target.filename() == tty) links.push_back(it->path().string());
  }
  if (links.empty()) return {};
  return *std::min_element(links.begin(), links.end());
}

class SysfsDeviceRegistry final : public DeviceRegistry {
 public:
  SysfsDeviceRegistry(PortTable table, fs::path root, fs::path by_path)
      : table_(std::move(table)), root_(std::move(root)), by_path_(std::move(by_path)) {}

  std::vector<std::string> InstanceNames() override {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      if (IsDeviceInterface(name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The USB ids have said whose device this is, whatever its strings say: a name whose strings
  // do not carry the vendor's name (strings missing, empty, or another vendor's) gets it in
  // front, with the ids, so that the device search always finds the vendor marker in it.
  std::optional<std::string> FriendlyName(const std::string& instance) override {
    if (!IsDeviceInterface(instance)) return std::nullopt;
    std::string name = UsbStrings(root_ / DeviceOf(instance));
    if (name.find(kVendorName) == std::string::npos) {
      std::string ids = std::string(kVendorName) + ' ' + std::string(usb::kIdsText);
      name = name.empty() ? ids : ids + ' ' + name;
    }
    int n = table_.NumberOf("/dev/" + TtyOfInterface(root_ / instance));
    if (n != 0) name += " (" + ComName(n) + ")";
    return name;
  }

  InstanceDetails Details(const std::string& instance) override {
    InstanceDetails details;
    if (!IsDeviceInterface(instance)) return details;
    details.serial_number = SysfsAttribute(root_ / DeviceOf(instance) / "serial");
    const std::string tty = TtyOfInterface(root_ / instance);
    if (tty.empty()) return details;
    if (int n = table_.NumberOf("/dev/" + tty)) details.port_name = ComName(n);
    details.socket = SocketOf(by_path_, tty);
    return details;
  }

 private:
  // The device's manufacturer and product strings, without a port marker of their own.
  static std::string UsbStrings(const fs::path& device) {
    std::string text;
    for (const char* attribute : {"manufacturer", "product"}) {
      std::string value = SysfsAttribute(device / attribute);
      if (value.empty()) continue;
      if (!text.empty()) text += ' ';
      text += WithoutPortMarker(value);
    }
    return text;
  }

  // "1-1.2:1.0" belongs to the device "1-1.2".
  static std::string DeviceOf(const std::string& interface_name) {
    return interface_name.substr(0, interface_name.find(':'));
  }

  bool IsDeviceInterface(const std::string& name) const {
    if (name.find(':') == std::string::npos || name.find('/') != std::string::npos) return false;
    fs::path device = root_ / DeviceOf(name);
    return SysfsAttribute(device / "idVendor") == usb::kVendorId &&
           SysfsAttribute(device / "idProduct") == usb::kProductId &&
           SysfsAttribute(root_ / name / "bInterfaceNumber") == usb::kInterfaceNumber;
  }

  PortTable table_;
  fs::path root_;
  fs::path by_path_;
};

}  // namespace

std::unique_ptr<DeviceRegistry> MakeSysfsDeviceRegistry(PortTable table, fs::path usb_devices,
                                                        fs::path by_path) {
  return std::make_unique<SysfsDeviceRegistry>(std::move(table), std::move(usb_devices),
                                               std::move(by_path));
}

}  // namespace qv::platform
