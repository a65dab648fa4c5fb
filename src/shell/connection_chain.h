#pragma once

#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "link/device_commands.h"
#include "platform/connection_facts.h"

namespace qv {

// The stable codes of the findings, for scripts and for support.
namespace finding_code {
inline constexpr const char* kNoUsbDevice = "no-usb-device";
inline constexpr const char* kNoDriver = "no-driver";
inline constexpr const char* kNoComNumber = "no-com-number";
inline constexpr const char* kNoAccess = "no-access";
inline constexpr const char* kHeld = "held";
inline constexpr const char* kModemManager = "modem-manager";
inline constexpr const char* kWrongPort = "wrong-port";
inline constexpr const char* kPortError = "port-error";
inline constexpr const char* kNoAnswer = "no-answer";
inline constexpr const char* kOk = "ok";
}  // namespace finding_code

// What the diagnosis found: the first broken link between the computer and the device, or that
// the device answered. The message says in Russian what is wrong and what to do; the facts are
// what the diagnosis saw (ids, paths, COM numbers, problem codes, pids), in the order it saw them.
struct Finding {
  std::string code;
  std::string message;
  std::vector<std::pair<std::string, std::string>> facts;

  bool Ok() const { return code == finding_code::kOk; }
};

// Which port the diagnosis looks at: the one the automatic search would find (the device's own,
// as the USB listing names it), or one chosen by hand (the main window with automatic search
// off, --port N), or a device path (--device PATH).
struct DiagnosedPort {
  enum class Kind { kAuto, kNumber, kPath };
  Kind kind = Kind::kAuto;
  int number = 0;    // kNumber: n of COMn
  std::string path;  // kPath
};

// The port that is opened and asked Identify, and what the system says of it.
struct PortUnderTest {
  std::string path;          // its device path
  int number = 0;            // n of COMn in the port table; 0: the table names it nowhere
  bool device_port = false;  // the USB listing says it is the device's port
  bool present = false;
  std::error_code probe_error;  // why it is not there
  platform::PortAccess access;
  std::vector<platform::PortHolder> holders;
  bool modem_manager_runs = false;
  bool modem_manager_ignores = false;
  bool udev_rule_installed = true;
};

// Everything the walk looks at before a port is opened.
struct ChainFacts {
  bool windows = false;
  DiagnosedPort choice;
  std::vector<platform::UsbDeviceFacts> devices;
  // The device's port as the USB listing names it ("/dev/ttyACM0", "COM7"), and its number in the
  // port table; empty and 0 when no device has one.
  std::string device_port;
  int device_number = 0;
  // The port under test; none when there is none (no device, no port for it).
  std::optional<PortUnderTest> port;
};

// How the port's open and the one Identify went.
struct IdentifyOutcome {
  std::error_code open_error;  // set: the port did not open
  std::optional<device::Identity> identity;
  std::string failure;  // the link's text when Identify got no answer
};

}  // namespace qv
