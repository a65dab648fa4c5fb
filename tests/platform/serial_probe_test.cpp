// Serial ports on POSIX: which device nodes count as ports, found out without opening them, and
// which ones the open refuses.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "link/KV_RS232.h"
#include "platform/posix/serial_node.h"
#include "platform/posix/unique_fd.h"
#include "platform/serial_device.h"
#include "platform/table_serial_platform.h"
#include "shell/temp_dir.h"
#include "support/recording_messages.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// A fake /sys/dev/char: one entry per device number, with its subsystem, device link and type.
struct FakeCharDevices {
  void Entry(const std::string& numbers, const std::string& subsystem, bool device_link,
             const std::string& type = {}) {
    fs::path entry = dir / numbers;
    fs::create_directories(entry);
    fs::create_directories(dir / "class" / subsystem);
    fs::create_directory_symlink(dir / "class" / subsystem, entry / "subsystem");
    if (device_link) fs::create_directory_symlink(dir / "class", entry / "device");
    if (!type.empty()) test::WriteBytes(entry / "type", type + "\n");
  }
  test::TempDir dir;
};

TEST(IsSerialDriverDevice, TellsDriversPortsFromOtherCharacterDevices) {
  FakeCharDevices sys;
  sys.Entry("166:0", "tty", true);      // ttyACM0
  sys.Entry("188:3", "tty", true);      // ttyUSB3
  sys.Entry("4:64", "tty", true, "4");  // ttyS0 with its UART
  sys.Entry("4:65", "tty", true, "0");  // ttyS1, a port slot with no UART behind it
  sys.Entry("4:1", "tty", false);       // tty1, a virtual console
  sys.Entry("5:0", "tty", false);       // /dev/tty
  sys.Entry("1:3", "mem", false);       // /dev/null
  sys.Entry("10:200", "misc", true);    // /dev/net/tun
  struct Case {
    unsigned major, minor;
    bool serial;
  };
  const Case cases[] = {{166, 0, true},  {188, 3, true}, {4, 64, true}, {4, 65, false},
                        {4, 1, false},   {5, 0, false},  {1, 3, false}, {10, 200, false},
                        {166, 9, false},                   // no entry: the device is gone
                        {136, 4, true},  {143, 0, true}};  // pseudo-terminals have no entry
  for (const auto& c : cases) {
    EXPECT_EQ(IsSerialDriverDevice(c.major, c.minor, sys.dir.path), c.serial)
        << c.major << ":" << c.minor;
  }
  EXPECT_TRUE(IsSerialDriverDevice(1, 3, sys.dir / "none")) << "no sysfs: the open decides";
}

// A pseudo-terminal whose slave the tests use as a port, as the simulator does.
class Pty {
 public:
  Pty() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (!master_ || ::grantpt(master_.Get()) != 0 || ::unlockpt(master_.Get()) != 0) return;
    if (const char* name = ::ptsname(master_.Get())) slave_ = name;
  }
  const std::string& Slave() const { return slave_; }

 private:
  UniqueFd master_;
  std::string slave_;
};

// What is not a serial port is refused by the probe and by the open alike, and nothing is
// written to it: the open looks at the node's type before it opens it for writing.
TEST(SerialDevice, WhatIsNoSerialPortIsRefused) {
  test::TempDir dir;
  test::WriteBytes(dir / "file", "");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::error_code reason;
  };
  const Case cases[] = {
      {"/dev/null", SerialError::kNotSerialPort},
      {dir / "file", SerialError::kNotSerialPort},
      {dir.path, SerialError::kNotSerialPort},
      {dir / "fifo", SerialError::kNotSerialPort},
      {dir / "missing", std::make_error_code(std::errc::no_such_file_or_directory)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::error_code probed, opened;
    EXPECT_FALSE(ProbeSerialDevice(c.path, probed));
    EXPECT_EQ(probed, c.reason);
    EXPECT_EQ(OpenSerialDevice(c.path, opened), nullptr);
    EXPECT_EQ(opened, c.reason);
  }
  EXPECT_EQ(test::ReadBytes(dir / "file"), "");
  EXPECT_EQ(std::error_code(SerialError::kNotSerialPort).message(), "not a serial port");
}

// Opens of the watched paths, as inotify reports them.
class OpenWatch {
 public:
  OpenWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  bool Watch(const std::string& path) {
    return ::inotify_add_watch(fd_.Get(), path.c_str(), IN_OPEN) >= 0;
  }
  // Whether an open has been reported since the last call.
  bool Opened() {
    alignas(inotify_event) char buffer[4096];
    bool any = false;
    while (::read(fd_.Get(), buffer, sizeof buffer) > 0)
      any = true;
    return any;
  }

 private:
  UniqueFd fd_;
};

// The port scan and the probes look at nodes and sysfs; they open nothing, so they never raise
// DTR and RTS on a board attached to another port. A port that another program holds is there,
// and its own open fails with the system's reason.
TEST(SerialDevice, TheScanOpensNoPort) {
  Pty held, free_port;
  ASSERT_FALSE(held.Slave().empty() || free_port.Slave().empty()) << "no pseudo-terminal";
  test::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  PortTable table;
  table.SetPath(1, held.Slave());
  table.SetPath(2, free_port.Slave());
  table.SetPath(3, dir / "fifo");
  OpenWatch watch;
  for (const auto& path : {held.Slave(), free_port.Slave(), (dir / "fifo").string()})
    ASSERT_TRUE(watch.Watch(path)) << path;

  // Another program holds COM1 as the port manager would: opened and locked.
  UniqueFd other(::open(held.Slave().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(other);
  ASSERT_EQ(::flock(other.Get(), LOCK_EX | LOCK_NB), 0);
  ASSERT_TRUE(watch.Opened());

  TableSerialPlatform serial(table);
  test::RecordingMessages messages;
  NullMessagePump pump;
  TKV_RS link(serial, messages, SystemClock(), pump);
  EXPECT_TRUE(link.PortPresent[1]) << "held elsewhere, yet there";
  EXPECT_TRUE(link.PortPresent[2]);
  EXPECT_FALSE(link.PortPresent[3]) << "a FIFO is no port";
  EXPECT_EQ(link.PortCount, 2);
  EXPECT_FALSE(watch.Opened()) << "the scan opened a port";

  link.OpenPort(1);
  EXPECT_FALSE(link.PortOpen);
  EXPECT_EQ(link.PortNumber, 1) << "no fallback to another port";
  EXPECT_EQ(link.LastError(), std::errc::resource_unavailable_try_again);
  link.OpenPort(2);
  EXPECT_TRUE(link.PortOpen);
  EXPECT_TRUE(watch.Opened()) << "the watch sees the opens it is meant to catch";
}

}  // namespace
}  // namespace qv::platform
