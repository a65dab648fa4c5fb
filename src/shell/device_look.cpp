/*
 * Runs the automatic search and a single Identify look without showing any messages, each on a
 * link of its own. FindDevicePortQuietly gives DeviceAnswers its port when a registry is given.
 * DeviceAnswers then opens that port and asks Identify once, and any Exception from the search or
 * the exchange becomes false.
 */
#include "shell/device_look.h"

#include <string>
#include <vector>

#include "common/exception.h"
#include "link/KV_RS232.h"
#include "link/device_commands.h"
#include "link/protocol.h"
#include "platform/message_pump.h"
#include "shell/device_discovery.h"
#include "shell/quiet_messages.h"

namespace qv {

std::optional<int> FindDevicePortQuietly(platform::SerialPlatform& serial,
                                         platform::DeviceRegistry& registry, platform::Clock& clock,
                                         HeldPorts held) {
  QuietMessages quiet;
  platform::NullMessagePump pump;
  TKV_RS link(serial, quiet, clock, pump);
  std::vector<std::string> instances;
  bool found = FindDevicePort(true, link, registry, instances, held);
  // The port is closed whether or not the search found one, before the result is returned.
  link.SetActive(false);
  if (!found) return std::nullopt;
  return link.PortNumber;
}

bool DeviceAnswers(platform::SerialPlatform& serial, platform::DeviceRegistry* registry, int port,
                   platform::Clock& clock, LinkObserver* observer, HeldPorts held,
                   platform::MessagePump* pump) {
  if (registry) {
    // The port the search finds replaces the port argument; an unreadable friendly name counts as
    // no answer.
    try {
      auto found = FindDevicePortQuietly(serial, *registry, clock, held);
      if (!found) return false;
      port = *found;
    } catch (const Exception&) {
      return false;
    }
  }
  QuietMessages quiet;
  platform::NullMessagePump no_windows;
  TKV_RS link(serial, quiet, clock, pump ? *pump : no_windows);
  link.SetObserver(observer);
  // An absent port or a failed open returns false before any byte is sent.
  if (!link.IsPresent(port)) return false;
  link.OpenPort(port);
  if (!link.PortOpen) return false;
  link.SetBaudRate(device::kBaudRate);
  try {
    // A failed Identify raises Exception, which is read as the device not answering.
    device::Identify(link);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace qv
