/*
 * Finds the ttyACM or ttyUSB name under a USB interface's sysfs folder, and the name of the group
 * owning a device node.
 */
#include "platform/posix/sysfs_usb.h"

#include <grp.h>
#include <sys/stat.h>

#include <system_error>
#include <vector>

namespace qv::platform {
namespace {

bool IsTtyName(const std::string& name) {
  return name.rfind("ttyACM", 0) == 0 || name.rfind("ttyUSB", 0) == 0;
}

}  // namespace

std::string TtyOfInterface(const std::filesystem::path& interface_dir) {
  std::error_code ec;
  // The tty subfolder is searched before the interface folder itself; the first matching name in
  // iteration order is returned.
  for (const std::filesystem::path& dir : {interface_dir / "tty", interface_dir}) {
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      if (IsTtyName(name)) return name;
    }
    ec.clear();
  }
  return {};
}

std::string NodeGroupName(const std::string& path) {
  struct stat node {};
  if (::stat(path.c_str(), &node) != 0 || node.st_gid == 0) return {};
  std::vector<char> buffer(16384);
  struct group entry {};
  struct group* found = nullptr;
  // A group entry larger than the 16 KiB buffer makes getgrgid_r fail, which also gives empty.
  if (::getgrgid_r(node.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return {};
  return found->gr_name;
}

}  // namespace qv::platform
