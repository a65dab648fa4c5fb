/*
 * Judges from sysfs alone whether a character device number is a serial driver's port, following
 * its subsystem and device links and reading its type attribute.
 */
#include "platform/posix/serial_node.h"

#include <string>
#include <system_error>

#include "platform/posix/sysfs_attribute.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// Unix98 pseudo-terminal slaves, /dev/pts/N.
constexpr unsigned kFirstPtySlaveMajor = 136;
constexpr unsigned kLastPtySlaveMajor = 143;

bool IsLink(const fs::path& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

}  // namespace

bool IsSerialDriverDevice(unsigned major, unsigned minor, const fs::path& char_devices) {
  if (major >= kFirstPtySlaveMajor && major <= kLastPtySlaveMajor) return true;
  std::error_code ec;
  if (!fs::is_directory(char_devices, ec)) return true;
  fs::path entry = char_devices / (std::to_string(major) + ":" + std::to_string(minor));
  fs::path subsystem = fs::read_symlink(entry / "subsystem", ec);
  // A missing entry or link sets ec and refuses the device; only a subsystem whose last name is
  // tty passes.
  if (ec || subsystem.filename() != "tty") return false;
  if (!IsLink(entry / "device")) return false;
  return SysfsAttribute(entry / "type") != "0";
}

}  // namespace qv::platform
