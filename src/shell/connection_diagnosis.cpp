#include "shell/connection_diagnosis.h"

#include <algorithm>

#include "common/exception.h"
#include "link/KV_RS232.h"
#include "link/protocol.h"
#include "platform/message_pump.h"
#include "platform/serial_device.h"
#include "platform/table_serial_platform.h"
#include "shell/connection_findings.h"
#include "shell/quiet_messages.h"

namespace qv {
namespace {

using Kind = DiagnosedPort::Kind;

bool HeldByModemManager(const PortUnderTest& port) {
  return std::any_of(port.holders.begin(), port.holders.end(), [](const auto& holder) {
    return holder.command_line.find("ModemManager") != std::string::npos;
  });
}

// The first device the USB listing shows, the one whose port the automatic search would find.
const platform::UsbDeviceFacts* DeviceWithoutPort(const ChainFacts& chain) {
  return chain.devices.empty() ? nullptr : &chain.devices.front();
}

// The links of the port itself that can be told before it is opened: it is there, and this user
// may open it.
std::optional<Finding> PortLinks(const ChainFacts& chain, const PortUnderTest& port) {
  if (!port.present) {
    // Windows' probe finds a port that another program has open not there, and says why.
    if (platform::HeldElsewhere(port.probe_error))
      return findings::Held(chain, port, port.probe_error);
    if (chain.choice.kind != Kind::kAuto && chain.devices.empty())
      return findings::NoUsbDevice(chain);
    if (chain.choice.kind != Kind::kAuto && chain.device_port.empty())
      return findings::NoDriver(chain, *DeviceWithoutPort(chain));
    return findings::PortError(
        chain, port,
        port.probe_error ? port.probe_error : std::make_error_code(std::errc::no_such_device));
  }
  if (!port.access.may_open) return findings::NoAccess(chain, port);
  return std::nullopt;
}

// Why a port that opened got no answer, or why it did not open: another program that has it
// (ModemManager named as itself), or ModemManager free to probe the device. A program that has
// the port open but lets the device answer breaks nothing (the simulator keeps its own pty's
// slave open).
std::optional<Finding> Interference(const ChainFacts& chain, const PortUnderTest& port,
                                    const std::error_code& ec) {
  if (HeldByModemManager(port)) return findings::ModemManager(chain, port);
  if (!port.holders.empty() || ec) return findings::Held(chain, port, ec);
  if (port.device_port && port.modem_manager_runs && !port.modem_manager_ignores)
    return findings::ModemManager(chain, port);
  return std::nullopt;
}

// The port the USB listing names for the device, by its number in the program's port table.
int NumberOfPort(platform::SerialPlatform& ports, platform::ConnectionFacts& facts,
                 const std::string& path) {
  for (int n = 1; n <= platform::kMaxPort; ++n) {
    const std::string candidate = ports.DevicePath(n);
    if (!candidate.empty() && facts.SamePort(candidate, path)) return n;
  }
  return 0;
}

PortUnderTest PortFacts(const DiagnosisDeps& deps, const ChainFacts& chain, std::string path,
                        int number) {
  PortUnderTest port;
  port.path = std::move(path);
  port.number = number;
  port.device_port =
      !chain.device_port.empty() && deps.facts.SamePort(port.path, chain.device_port);
  port.present =
      number ? deps.ports.Probe(number) : platform::ProbeSerialDevice(port.path, port.probe_error);
  if (!port.present && !port.probe_error) platform::ProbeSerialDevice(port.path, port.probe_error);
  if (!port.present) return port;
  port.access = deps.facts.Access(port.path);
  port.holders = deps.facts.Holders(port.path);
  port.modem_manager_runs = deps.facts.ModemManagerRuns();
  port.modem_manager_ignores = deps.facts.ModemManagerIgnores(port.path);
  port.udev_rule_installed = deps.facts.UdevRuleInstalled();
  return port;
}

ChainFacts GatherFacts(const DiagnosisDeps& deps, const DiagnosedPort& choice) {
  ChainFacts chain;
  chain.windows = deps.facts.IsWindows();
  chain.choice = choice;
  chain.devices = deps.facts.UsbDevices();
  for (const platform::UsbDeviceFacts& device : chain.devices) {
    if (device.port.empty()) continue;
    chain.device_port = device.port;
    chain.device_number = NumberOfPort(deps.ports, deps.facts, device.port);
    break;
  }
  switch (choice.kind) {
    case Kind::kAuto:
      if (chain.device_number)
        chain.port =
            PortFacts(deps, chain, deps.ports.DevicePath(chain.device_number), chain.device_number);
      break;
    case Kind::kNumber:
      chain.port = PortFacts(deps, chain, deps.ports.DevicePath(choice.number), choice.number);
      break;
    case Kind::kPath:
      chain.port =
          PortFacts(deps, chain, choice.path, NumberOfPort(deps.ports, deps.facts, choice.path));
      break;
  }
  return chain;
}

// Opens the port under test as the jobs do (exclusively, at the device's line speed) and sends
// Identify once, with its own time-out and the link's tries; the port is closed again.
IdentifyOutcome AskIdentify(const DiagnosisDeps& deps, const PortUnderTest& port) {
  // A port the table does not number is reached through a table of its own.
  platform::TableSerialPlatform single(platform::PortTable::SinglePath(port.path));
  platform::SerialPlatform& serial = port.number ? deps.ports : single;
  const int n = port.number ? port.number : 1;
  QuietMessages quiet;
  platform::NullMessagePump pump;
  TKV_RS link(serial, quiet, deps.clock, pump);
  IdentifyOutcome outcome;
  link.OpenPort(n);
  if (!link.PortOpen) {
    outcome.open_error =
        link.LastError() ? link.LastError() : std::make_error_code(std::errc::no_such_device);
    return outcome;
  }
  link.SetBaudRate(device::kBaudRate);
  try {
    outcome.identity = device::Identify(link);
  } catch (const Exception& e) {
    outcome.failure = e.what();
  }
  link.SetActive(false);
  return outcome;
}

}  // namespace

std::optional<Finding> FindingBeforeOpening(const ChainFacts& chain) {
  const bool by_hand = chain.choice.kind != Kind::kAuto;
  if (!by_hand) {
    if (chain.devices.empty()) return findings::NoUsbDevice(chain);
    if (chain.device_port.empty()) return findings::NoDriver(chain, *DeviceWithoutPort(chain));
    if (chain.device_number == 0 || !chain.port) return findings::NoComNumber(chain);
  }
  if (!chain.port) return findings::NoUsbDevice(chain);
  // A port chosen by hand that is not the device's is never opened: an open raises DTR and RTS,
  // which resets whatever board is there.
  if (by_hand && !chain.device_port.empty() && !chain.port->device_port)
    return findings::WrongPort(chain, *chain.port);
  return PortLinks(chain, *chain.port);
}

Finding FindingAfterIdentify(const ChainFacts& chain, const IdentifyOutcome& outcome) {
  const PortUnderTest& port = *chain.port;
  if (outcome.open_error) {
    if (platform::HeldElsewhere(outcome.open_error))
      return *Interference(chain, port, outcome.open_error);
    if (outcome.open_error == std::errc::permission_denied) return findings::NoAccess(chain, port);
    return findings::PortError(chain, port, outcome.open_error);
  }
  if (outcome.identity) return findings::Ok(chain, port, *outcome.identity);
  if (std::optional<Finding> interfered = Interference(chain, port, {})) return *interfered;
  // A port named by hand that does not answer, with no device on USB at all: the device is not
  // there, whatever the port is.
  if (chain.choice.kind != Kind::kAuto && chain.devices.empty())
    return findings::NoUsbDevice(chain);
  return findings::NoAnswer(chain, port, outcome.failure);
}

Finding DiagnoseConnection(const DiagnosisDeps& deps, const DiagnosedPort& choice) {
  ChainFacts chain = GatherFacts(deps, choice);
  if (std::optional<Finding> broken = FindingBeforeOpening(chain)) return *broken;
  return FindingAfterIdentify(chain, AskIdentify(deps, *chain.port));
}

}  // namespace qv
