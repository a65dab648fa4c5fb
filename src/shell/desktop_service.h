#pragma once

#include <functional>

#include "jobs/job_context.h"

namespace qv {

class LinkObserver;
namespace platform {
class Clock;
class DeviceRegistry;
class MessagePump;
class SerialPlatform;
}  // namespace platform

// What the desktop programs give the service cycle besides their user interface: their look at
// the device (the shell's own search when AutoDetect is on, else the chosen port), the clock, the
// message pump that keeps the windows alive while a look waits for the device, the trace, and
// whether the restore is read back.
struct DesktopService {
  platform::SerialPlatform& ports;
  // The device's USB entries for the automatic search; null: the chosen port.
  platform::DeviceRegistry* registry;
  // The link's port now: the chosen one, or the one the search before the job found.
  std::function<int()> port;
  platform::Clock& clock;
  platform::MessagePump& pump;
  LinkObserver* trace;
  bool verify;
};

// The service button's job: the service cycle with the firmware chosen in the firmware dialog,
// the backup by step 1's naming rule in the context's backup folder, the device's own time after
// the upload watched through the platform's probe of the port, the re-plug waited for without a
// time limit (the dialog's Cancel ends it), and 10 s to settle.
JobResult RunDesktopService(JobContext& ctx, const DesktopService& service);

// The settle time after the device is back.
inline constexpr int64_t kDesktopSettleMs = 10000;

}  // namespace qv
