#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qv::platform {

// One USB device with the device's ids (04d9:8008), as the system lists it.
struct UsbDeviceFacts {
  // How the system names the device: on Linux its sysfs folder ("1-2"), on Windows the instance
  // key of its serial interface (or of the device, when the interface is missing).
  std::string instance;
  // Whether the system lists the device's serial interface 00.
  bool serial_interface = false;
  // The driver bound to that interface: on Linux the name its "driver" link points at
  // ("cdc_acm"), on Windows the instance's "Service" value ("usbser"); empty: none.
  std::string driver;
  // The serial port the driver made for it: on Linux its device path ("/dev/ttyACM0"), on
  // Windows its port name ("COM5"); empty: none.
  std::string port;
  // Windows: the device node's problem code (28: no driver installed); 0: none known.
  int problem = 0;
  // Where the problem code comes from: "configuration manager" (the system's own word on a
  // device that is plugged in), "registry" (what the device's keys say); empty with no code.
  std::string problem_source;
};

// A process that has a port open.
struct PortHolder {
  int pid = 0;
  std::string command_line;  // its arguments joined by blanks; empty where it cannot be read
};

// What this user may do with a port's device node (Linux; Windows keeps no such rights on a COM
// port, and says only "access denied" when another program has it).
struct PortAccess {
  bool may_open = true;   // the system's permission check allows reading and writing
  std::string group;      // the group that owns the node; empty: root's, or unknown
  bool in_group = false;  // this user is in that group
  // The node's access list names this user: what udev's "uaccess" tag gives the user at the
  // computer's seat.
  bool seat_access = false;
  std::string user;  // this user's name
};

// What the system says of each link between the computer and the device, for the connection
// diagnosis: one implementation per system, and a fake for tests. Every answer is found out
// without opening a port.
class ConnectionFacts {
 public:
  virtual ~ConnectionFacts() = default;

  // Whether this is Windows (the texts of the findings name its remedies) or Linux.
  virtual bool IsWindows() const = 0;
  // The USB devices with the device's ids that are plugged in now.
  virtual std::vector<UsbDeviceFacts> UsbDevices() = 0;
  // Whether two names stand for one port ("/dev/quorvane-0" and "/dev/ttyACM0"; "COM5" and
  // "\\.\COM5").
  virtual bool SamePort(const std::string& a, const std::string& b) = 0;
  // Who has the port open, as far as the system lets this user see (Linux: /proc/*/fd of the
  // processes it may look at); empty on Windows, which does not say.
  virtual std::vector<PortHolder> Holders(const std::string& port) = 0;
  virtual PortAccess Access(const std::string& port) = 0;
  // Linux: whether ModemManager runs, and whether udev has told it to leave the port's device
  // alone (ID_MM_DEVICE_IGNORE in udev's database). False on Windows.
  virtual bool ModemManagerRuns() = 0;
  virtual bool ModemManagerIgnores(const std::string& port) = 0;
  // Linux: whether the quorvane-cli package's udev rule is installed; true on Windows, which has
  // none.
  virtual bool UdevRuleInstalled() = 0;
};

// This system's facts.
std::unique_ptr<ConnectionFacts> MakeSystemConnectionFacts();

// What the support bundle says of the system.
struct SystemDescription {
  std::string name;     // "Debian GNU/Linux 12 (bookworm)", "Windows 10"
  std::string version;  // kernel or build: "6.1.0-18-amd64 x86_64", "10.0.19045"
  std::string locale;   // "ru_RU.UTF-8", "ru-RU (code page 1251)"
};
SystemDescription DescribeThisSystem();

}  // namespace qv::platform
