#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/connection_facts.h"

namespace qv::platform {

// The file name of the quorvane-cli package's udev rule.
inline constexpr const char* kUdevRuleName = "70-quorvane.rules";

// Where Linux keeps what the facts are read from; arguments so that tests build fake trees.
struct LinuxFactRoots {
  std::filesystem::path usb_devices = "/sys/bus/usb/devices";
  std::filesystem::path proc = "/proc";
  // udev's database: a record per device, "c<major>:<minor>" for a character device.
  std::filesystem::path udev_data = "/run/udev/data";
  // The folders udev reads rules from.
  std::vector<std::filesystem::path> rule_folders = {"/etc/udev/rules.d", "/run/udev/rules.d",
                                                     "/usr/lib/udev/rules.d", "/lib/udev/rules.d",
                                                     "/usr/local/lib/udev/rules.d"};
};

// The facts from sysfs (the device, its interface 00, the interface's driver link and tty),
// /proc (who has the port open, whether ModemManager runs), udev's database and rule folders,
// and the port's node (its mode, group and access list).
std::unique_ptr<ConnectionFacts> MakeLinuxConnectionFacts(LinuxFactRoots roots = {});

// Whether an access list as the kernel keeps it in the attribute "system.posix_acl_access" (a
// version word 2, then entries of tag, permissions and id, little-endian) has an entry for the
// user uid that allows reading and writing. Pure.
bool AclGrantsReadWrite(const std::string& attribute, unsigned uid);

// Whether a record of udev's database sets ID_MM_DEVICE_IGNORE=1 ("E:ID_MM_DEVICE_IGNORE=1").
// Pure.
bool UdevRecordIgnoresModem(const std::string& record);

// A process's command line as /proc/PID/cmdline holds it (arguments ended by zeros), joined by
// blanks. Pure.
std::string CommandLineText(const std::string& cmdline);

}  // namespace qv::platform
