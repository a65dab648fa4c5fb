/*
 * Gathers on Linux what a connection check needs to know: the device's USB entries, the serial
 * port's node and its permissions, the processes holding the port, and udev's configuration.
 * Everything is read from the folder trees named in LinuxFactRoots. LinuxConnectionFacts keeps
 * nothing but those roots, so each call reads its answer afresh. The free parsers at the end take
 * file contents as strings, so they can be checked without any tree.
 */
#include "platform/posix/connection_facts_linux.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/device_usb_ids.h"
#include "platform/posix/sysfs_attribute.h"
#include "platform/posix/sysfs_usb.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// Reads the file's bytes as they are; a file that cannot be opened yields an empty string, as an
// empty file does.
std::string ReadWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The numbered folders of /proc: one per process.
std::vector<fs::path> Processes(const fs::path& proc) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::directory_iterator it(proc, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Only names made of digits count, so entries such as /proc/self are skipped; listing stops
    // quietly at the first read error.
    if (!name.empty() && std::all_of(name.begin(), name.end(), ::isdigit))
      found.push_back(it->path());
  }
  return found;
}

// Whether one of the process's open files is the node at target.
bool HasOpen(const fs::path& process, const fs::path& target) {
  std::error_code ec;
  // When the fd folder cannot be listed, as for another user's process or one that has ended, the
  // process counts as not holding the node.
  for (fs::directory_iterator it(process / "fd", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code link_ec;
    if (fs::read_symlink(it->path(), link_ec) == target && !link_ec) return true;
  }
  return false;
}

std::string UserName(uid_t uid) {
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // Without a passwd entry the user is shown by number: uid 1001 gives "1001".
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return std::to_string(uid);
  return found->pw_name;
}

bool InGroup(gid_t gid) {
  if (::getegid() == gid) return true;
  // The first call asks only for the count of supplementary groups; a failure (-1) is clamped to
  // 0, so the vector is empty and n fails the test below.
  std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
  int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
  return n > 0 && std::find(groups.begin(), groups.begin() + n, gid) != groups.begin() + n;
}

class LinuxConnectionFacts final : public ConnectionFacts {
 public:
  explicit LinuxConnectionFacts(LinuxFactRoots roots) : roots_(std::move(roots)) {}

  bool IsWindows() const override { return false; }

  // Lists devices, not interfaces, whose ids match, sorted by folder name so the order is stable.
  std::vector<UsbDeviceFacts> UsbDevices() override {
    std::vector<UsbDeviceFacts> devices;
    std::error_code ec;
    for (fs::directory_iterator it(roots_.usb_devices, ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.find(':') != std::string::npos) continue;  // an interface
      if (SysfsAttribute(it->path() / "idVendor") != usb::kVendorId ||
          SysfsAttribute(it->path() / "idProduct") != usb::kProductId)
        continue;
      devices.push_back(DeviceFacts(name));
    }
    std::sort(devices.begin(), devices.end(),
              [](const auto& a, const auto& b) { return a.instance < b.instance; });
    return devices;
  }

  // The same node, however it is named (a socket's link, /dev/quorvane-N, the tty): the nodes'
  // identities are compared, not their resolved paths, so no path has to be resolved.
  bool SamePort(const std::string& a, const std::string& b) override {
    struct stat node_a {
    }, node_b{};
    // If either path cannot be stat'ed, the text is compared instead, so two missing paths match
    // only when spelled alike.
    if (::stat(a.c_str(), &node_a) != 0 || ::stat(b.c_str(), &node_b) != 0) return a == b;
    // Two character nodes are the same port when they carry the same device number, even as
    // separate nodes in different places.
    if (S_ISCHR(node_a.st_mode) && S_ISCHR(node_b.st_mode)) return node_a.st_rdev == node_b.st_rdev;
    return node_a.st_dev == node_b.st_dev && node_a.st_ino == node_b.st_ino;
  }

  std::vector<PortHolder> Holders(const std::string& port) override {
    std::error_code ec;
    // Links are resolved so the path can match the targets of the fd links; when resolving fails,
    // the port is compared as given.
    const fs::path target = fs::weakly_canonical(port, ec);
    std::vector<PortHolder> holders;
    const std::string self = std::to_string(::getpid());
    for (const fs::path& process : Processes(roots_.proc)) {
      // This process is skipped, since it may hold the port itself.
      if (process.filename() == self || !HasOpen(process, ec ? fs::path(port) : target)) continue;
      // Folder names were checked to be all digits, so stoi gets a number.
      holders.push_back({std::stoi(process.filename().string()),
                         CommandLineText(ReadWhole(process / "cmdline"))});
    }
    std::sort(holders.begin(), holders.end(), [](auto& a, auto& b) { return a.pid < b.pid; });
    return holders;
  }

  PortAccess Access(const std::string& port) override {
    PortAccess access;
    access.may_open = ::access(port.c_str(), R_OK | W_OK) == 0;
    access.user = UserName(::geteuid());
    access.group = NodeGroupName(port);
    struct stat node {};
    if (::stat(port.c_str(), &node) == 0)
      access.in_group = node.st_gid != 0 && InGroup(node.st_gid);
    // When the attribute is absent, unreadable or larger than 4096 bytes, getxattr fails and
    // seat_access keeps the value PortAccess starts with.
    std::string acl(4096, '\0');
    ssize_t size = ::getxattr(port.c_str(), "system.posix_acl_access", acl.data(), acl.size());
    if (size > 0) {
      acl.resize(static_cast<size_t>(size));
      access.seat_access = AclGrantsReadWrite(acl, ::geteuid());
    }
    return access;
  }

  bool ModemManagerRuns() override {
    for (const fs::path& process : Processes(roots_.proc)) {
      if (SysfsAttribute(process / "comm") == "ModemManager") return true;
    }
    return false;
  }

  bool ModemManagerIgnores(const std::string& port) override {
    struct stat node {};
    if (::stat(port.c_str(), &node) != 0 || !S_ISCHR(node.st_mode)) return false;
    // Major 5 and minor 1 give the record name "c5:1"; a device with no record reads as empty and
    // so as not ignored.
    const std::string record =
        "c" + std::to_string(major(node.st_rdev)) + ":" + std::to_string(minor(node.st_rdev));
    return UdevRecordIgnoresModem(ReadWhole(roots_.udev_data / record));
  }

  bool UdevRuleInstalled() override {
    return std::any_of(roots_.rule_folders.begin(), roots_.rule_folders.end(),
                       [](const fs::path& folder) {
                         std::error_code ec;
                         // An error while checking a folder counts as the rule not being there.
                         return fs::exists(folder / kUdevRuleName, ec);
                       });
  }

 private:
  // The device's interface 00 is the folder "<device>:<configuration>.<interface>" whose
  // bInterfaceNumber is 00.
  UsbDeviceFacts DeviceFacts(const std::string& name) {
    UsbDeviceFacts device;
    device.instance = name;
    std::error_code ec;
    for (fs::directory_iterator it(roots_.usb_devices, ec), end; !ec && it != end;
         it.increment(ec)) {
      // Only entries named "<device>:" whose interface number is 00 belong to this device; the
      // first such entry in directory order is taken.
      if (it->path().filename().string().rfind(name + ":", 0) != 0 ||
          SysfsAttribute(it->path() / "bInterfaceNumber") != usb::kInterfaceNumber)
        continue;
      device.serial_interface = true;
      std::error_code link_ec;
      // A missing driver link leaves the driver empty, since the failed read gives an empty path.
      device.driver = fs::read_symlink(it->path() / "driver", link_ec).filename().string();
      const std::string tty = TtyOfInterface(it->path());
      // The port stays empty while the interface has no tty.
      if (!tty.empty()) device.port = "/dev/" + tty;
      break;
    }
    return device;
  }

  LinuxFactRoots roots_;
};

}  // namespace

std::unique_ptr<ConnectionFacts> MakeLinuxConnectionFacts(LinuxFactRoots roots) {
  return std::make_unique<LinuxConnectionFacts>(std::move(roots));
}

bool AclGrantsReadWrite(const std::string& attribute, unsigned uid) {
  constexpr unsigned kVersion = 2, kUserTag = 0x02, kRead = 4, kWrite = 2;
  auto byte = [&](size_t at) { return static_cast<unsigned>(static_cast<uint8_t>(attribute[at])); };
  auto u16 = [&](size_t at) { return byte(at) | byte(at + 1) << 8; };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  // The attribute starts with a 4-byte version word; anything shorter, or of another version,
  // grants nothing.
  if (attribute.size() < 4 || u32(0) != kVersion) return false;
  // Each entry is 8 bytes: tag (2), permissions (2), id (4), and a trailing partial entry is
  // ignored. For example, bytes 02 00 06 00 e8 03 00 00 give tag 2, permissions 6 (read 4 + write
  // 2) and id 1000, a grant for uid 1000.
  for (size_t at = 4; at + 8 <= attribute.size(); at += 8) {
    if (u16(at) == kUserTag && u32(at + 4) == uid &&
        (u16(at + 2) & (kRead | kWrite)) == (kRead | kWrite))
      return true;
  }
  return false;
}

bool UdevRecordIgnoresModem(const std::string& record) {
  std::istringstream lines(record);
  std::string line;
  bool ignores = false;
  // A later entry of the same property wins, as in udev's own reading.
  while (std::getline(lines, line)) {
    if (line.rfind("E:ID_MM_DEVICE_IGNORE=", 0) == 0)
      ignores = line.substr(sizeof("E:ID_MM_DEVICE_IGNORE=") - 1) == "1";
  }
  return ignores;
}

std::string CommandLineText(const std::string& cmdline) {
  std::string text = cmdline;
  // Trailing zeros go first, so "ls\0-l\0" becomes "ls -l" with no blank at the end.
  while (!text.empty() && text.back() == '\0')
    text.pop_back();
  std::replace(text.begin(), text.end(), '\0', ' ');
  return text;
}

}  // namespace qv::platform
