// The Linux facts of the diagnosis from a sysfs, /proc and udev tree built by the test, and from
// the real conditions where no tree is needed: a pty that another process holds, a node that an
// ordinary user may not open.

#include "platform/posix/connection_facts_linux.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "shell/temp_dir.h"
#include "sim/pty_device.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// Little-endian words of an access list as the kernel keeps it.
std::string Acl(std::initializer_list<std::array<unsigned, 3>> entries) {
  std::string bytes;
  auto u16 = [&](unsigned v) { bytes += char(v & 0xff), bytes += char(v >> 8 & 0xff); };
  auto u32 = [&](unsigned v) { u16(v & 0xffff), u16(v >> 16); };
  u32(2);
  for (const auto& [tag, perm, id] : entries) {
    u16(tag);
    u16(perm);
    u32(id);
  }
  return bytes;
}

TEST(LinuxFacts, PureReadersOfTheSystemsRecords) {
  // Owner, the user 1000 with rw (what uaccess gives), the mask, group and other.
  const std::string seat =
      Acl({{1, 6, ~0u}, {2, 6, 1000}, {4, 6, ~0u}, {16, 6, ~0u}, {32, 0, ~0u}});
  EXPECT_TRUE(AclGrantsReadWrite(seat, 1000));
  EXPECT_FALSE(AclGrantsReadWrite(seat, 1001));
  EXPECT_FALSE(AclGrantsReadWrite(Acl({{2, 4, 1000}}), 1000)) << "read only";
  EXPECT_FALSE(AclGrantsReadWrite(seat.substr(0, 10), 1000)) << "cut short";
  EXPECT_FALSE(AclGrantsReadWrite("", 1000));

  EXPECT_TRUE(UdevRecordIgnoresModem("S:serial/by-id/x\nE:ID_MM_DEVICE_IGNORE=1\nG:uaccess\n"));
  EXPECT_FALSE(UdevRecordIgnoresModem("E:ID_MM_DEVICE_IGNORE=1\nE:ID_MM_DEVICE_IGNORE=0\n"));
  EXPECT_FALSE(UdevRecordIgnoresModem("E:ID_MM_CANDIDATE=1\n"));
  EXPECT_FALSE(UdevRecordIgnoresModem(""));

  EXPECT_EQ(CommandLineText(std::string("minicom\0-D\0/dev/ttyACM0\0", 25)),
            "minicom -D /dev/ttyACM0");
  EXPECT_EQ(CommandLineText(""), "");
}

// A tree as sysfs, /proc and udev lay it out.
struct FakeTree {
  FakeTree() {
    roots.usb_devices = dir / "sys";
    roots.proc = dir / "proc";
    roots.udev_data = dir / "udev";
    roots.rule_folders = {dir / "etc-rules", dir / "lib-rules"};
    for (const fs::path& folder : {roots.usb_devices, roots.proc, roots.udev_data})
      fs::create_directories(folder);
    fs::create_directories(dir / "drivers" / "cdc_acm");
  }
  void Device(const std::string& name, const std::string& vendor, const std::string& product) {
    fs::create_directories(roots.usb_devices / name);
    test::WriteBytes(roots.usb_devices / name / "idVendor", vendor + "\n");
    test::WriteBytes(roots.usb_devices / name / "idProduct", product + "\n");
  }
  void Interface(const std::string& name, const std::string& number, const std::string& driver,
                 const std::string& tty) {
    fs::path at = roots.usb_devices / name;
    fs::create_directories(at);
    test::WriteBytes(at / "bInterfaceNumber", number + "\n");
    if (!driver.empty()) fs::create_directory_symlink(dir / "drivers" / driver, at / "driver");
    if (!tty.empty()) fs::create_directories(at / "tty" / tty);
  }
  void Process(int pid, const std::string& comm, const std::string& cmdline,
               const std::string& open_file) {
    fs::path at = roots.proc / std::to_string(pid);
    fs::create_directories(at / "fd");
    test::WriteBytes(at / "comm", comm + "\n");
    test::WriteBytes(at / "cmdline", cmdline);
    if (!open_file.empty()) fs::create_symlink(open_file, at / "fd" / "3");
  }
  test::TempDir dir;
  LinuxFactRoots roots;
};

TEST(LinuxFacts, TheDevicesInterfaceDriverAndTtyFromSysfs) {
  FakeTree tree;
  tree.Device("1-2", "04d9", "8008");
  tree.Interface("1-2:1.0", "00", "cdc_acm", "ttyACM3");
  tree.Interface("1-2:1.2", "02", "cdc_acm", "ttyACM4");
  tree.Device("1-3", "04d9", "8008");  // interface 00 without a driver
  tree.Interface("1-3:1.0", "00", "", "");
  tree.Device("1-4", "04d9", "8008");  // only another interface
  tree.Interface("1-4:1.1", "01", "cdc_acm", "ttyACM5");
  tree.Device("2-1", "0403", "6001");  // another maker's
  tree.Interface("2-1:1.0", "00", "cdc_acm", "ttyACM0");
  auto facts = MakeLinuxConnectionFacts(tree.roots);
  std::vector<UsbDeviceFacts> devices = facts->UsbDevices();
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0].instance, "1-2");
  EXPECT_TRUE(devices[0].serial_interface);
  EXPECT_EQ(devices[0].driver, "cdc_acm");
  EXPECT_EQ(devices[0].port, "/dev/ttyACM3");
  EXPECT_EQ(devices[1].instance, "1-3");
  EXPECT_TRUE(devices[1].serial_interface);
  EXPECT_EQ(devices[1].driver, "");
  EXPECT_EQ(devices[1].port, "");
  EXPECT_EQ(devices[2].instance, "1-4");
  EXPECT_FALSE(devices[2].serial_interface);
  EXPECT_FALSE(facts->IsWindows());
}

TEST(LinuxFacts, ModemManagerItsMarkAndTheUdevRuleFromTheirFolders) {
  FakeTree tree;
  auto facts = MakeLinuxConnectionFacts(tree.roots);
  EXPECT_FALSE(facts->ModemManagerRuns());
  EXPECT_FALSE(facts->UdevRuleInstalled());
  EXPECT_FALSE(facts->ModemManagerIgnores("/dev/null"));

  tree.Process(611, "ModemManager", std::string("/usr/sbin/ModemManager\0", 23), "/dev/null");
  struct stat null {};
  ASSERT_EQ(::stat("/dev/null", &null), 0);
  test::WriteBytes(tree.roots.udev_data / ("c" + std::to_string(major(null.st_rdev)) + ":" +
                                           std::to_string(minor(null.st_rdev))),
                   "E:ID_MM_DEVICE_IGNORE=1\n");
  fs::create_directories(tree.dir / "lib-rules");
  test::WriteBytes(tree.dir / "lib-rules" / "70-quorvane.rules", "");
  EXPECT_TRUE(facts->ModemManagerRuns());
  EXPECT_TRUE(facts->UdevRuleInstalled());
  EXPECT_TRUE(facts->ModemManagerIgnores("/dev/null"));
  std::vector<PortHolder> holders = facts->Holders("/dev/null");
  ASSERT_EQ(holders.size(), 1u);
  EXPECT_EQ(holders[0].pid, 611);
  EXPECT_EQ(holders[0].command_line, "/usr/sbin/ModemManager");
}

// Another process holds the pty as a terminal program would: open, with its lock. The system's
// own /proc names it.
TEST(LinuxFacts, APtyHeldByAnotherProcessIsNamedByItsPidAndCommandLine) {
  sim::PtyDevice device;
  ASSERT_FALSE(device.Start());
  const std::string pty = device.SlavePath();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int fd = ::open(pty.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) ::_exit(1);
    ::close(ready[0]);
    ::close(ready[1]);
    ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
    ::_exit(1);
  }
  ::close(ready[1]);
  char c;
  (void)::read(ready[0], &c, 1);  // the child closed its end: it has the port, or failed
  ::close(ready[0]);
  auto facts = MakeLinuxConnectionFacts();
  std::vector<PortHolder> holders;
  for (int i = 0; i < 100 && (holders.empty() || holders[0].command_line != "sleep 30"); ++i) {
    ::usleep(10000);  // until exec has given the child its new command line
    holders = facts->Holders(pty);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_EQ(holders.size(), 1u) << "this process's own descriptors are not counted";
  EXPECT_EQ(holders[0].pid, child);
  EXPECT_EQ(holders[0].command_line, "sleep 30");
  EXPECT_TRUE(facts->SamePort(pty, pty));
  EXPECT_TRUE(facts->Holders(pty).empty());
}

// What an ordinary user may do with root's node: run as "nobody" in a child when the test runs
// as root (the access list then gives nobody the node), else as the user the test runs as.
TEST(LinuxFacts, AnOrdinaryUserWithoutRightsToTheNode) {
  test::TempDir dir;
  const fs::path node = dir / "ttyACM0";
  test::WriteBytes(node, "");
  const bool root = ::geteuid() == 0;
  ASSERT_EQ(::chmod(node.c_str(), root ? 0660 : 0), 0);
  if (root) {
    ASSERT_EQ(::chown(node.c_str(), 0, 20), 0);  // the group "dialout" on Debian
    ::chmod(dir.path.c_str(), 0755);
  }
  auto access_as_user = [&] {
    int report[2];
    EXPECT_EQ(::pipe(report), 0);
    pid_t child = ::fork();
    if (child == 0) {
      if (root && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
        ::_exit(1);
      PortAccess a = MakeLinuxConnectionFacts()->Access(node.string());
      std::string text = std::string(a.may_open ? "open" : "closed") + " " + a.group + " " +
                         (a.in_group ? "in" : "out") + " " + (a.seat_access ? "seat" : "away");
      (void)::write(report[1], text.data(), text.size());
      ::_exit(0);
    }
    ::close(report[1]);
    char buffer[256] = {};
    (void)::read(report[0], buffer, sizeof buffer - 1);
    ::close(report[0]);
    ::waitpid(child, nullptr, 0);
    return std::string(buffer);
  };
  EXPECT_EQ(access_as_user(), root ? "closed dialout out away" : "closed  out away");
  if (!root) return;
  // The seat's access, as logind gives it for udev's uaccess tag: an entry for the user.
  const std::string acl =
      Acl({{1, 6, ~0u}, {2, 6, 65534}, {4, 6, ~0u}, {16, 6, ~0u}, {32, 0, ~0u}});
  if (::setxattr(node.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "this file system keeps no access lists";
  EXPECT_EQ(access_as_user(), "open dialout out seat");
}

}  // namespace
}  // namespace qv::platform
