#pragma once

#include <optional>

#include "shell/device_discovery.h"

namespace qv {

class LinkObserver;
namespace platform {
class Clock;
class DeviceRegistry;
class MessagePump;
class SerialPlatform;
}  // namespace platform

// The automatic search as it runs before a job, with its messages unseen: the port it finds, or
// nothing when it finds none. The port is closed again. A friendly name that cannot be read
// raises Exception, as in the search itself. held: what the search does with a port that another
// program holds.
std::optional<int> FindDevicePortQuietly(platform::SerialPlatform& serial,
                                         platform::DeviceRegistry& registry, platform::Clock& clock,
                                         HeldPorts held = HeldPorts::kTake);

// One look at the device, for the waits that watch it go and come back: its port (the one named,
// or the one the automatic search finds when a registry is given) opened quietly, asked Identify
// once (with the link's three tries), closed again. Only Identify is sent. The observer, when
// given, sees the look's wire events (the trace). held: as for FindDevicePortQuietly. The pump,
// when given, processes a desktop program's window messages while the look waits for a reply, as
// a job's exchanges do; none: a program without windows.
bool DeviceAnswers(platform::SerialPlatform& serial, platform::DeviceRegistry* registry, int port,
                   platform::Clock& clock, LinkObserver* observer,
                   HeldPorts held = HeldPorts::kTake, platform::MessagePump* pump = nullptr);

}  // namespace qv
