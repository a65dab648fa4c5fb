#include <cerrno>

#include "platform/posix/sysfs_usb.h"
#include "platform/serial_device.h"

namespace qv::platform {
namespace {

bool IsSystemError(const std::error_code& ec) {
  return ec.category() == std::system_category() || ec.category() == std::generic_category();
}

}  // namespace

bool HeldElsewhere(const std::error_code& ec) {
  if (!IsSystemError(ec)) return false;
  const int code = ec.value();
  return code == EBUSY || code == EAGAIN || code == EWOULDBLOCK;
}

std::string OpenAdvice(const std::string& path, const std::error_code& ec) {
  if (!IsSystemError(ec)) return {};
  const int code = ec.value();
  if (code == EACCES || code == EPERM) {
    std::string advice =
        "this user may not use the device; the udev rule of the quorvane-cli package gives it "
        "to the user logged in at the computer";
    const std::string group = NodeGroupName(path);
    if (!group.empty()) {
      advice += ", and a user who works from elsewhere (ssh) joins its group " + group +
                " (sudo usermod -aG " + group + " $USER) and logs in again";
    }
    return advice;
  }
  if (code == ENOENT) {
    // Named by its socket (/dev/serial/by-path/...) or by its tty, a device's port is there only
    // while the device is plugged in: the link and the node come and go with it.
    return "no device is plugged in there now (a device's port, and its socket's link in "
           "/dev/serial/by-path, come and go with it); quorvane-cli ports lists the ports and "
           "sockets there are";
  }
  if (HeldElsewhere(ec)) {
    return "another program holds the port (a terminal program, ModemManager, a second copy of "
           "this tool); close it and try again";
  }
  return {};
}

}  // namespace qv::platform
