#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "link/device_commands.h"
#include "shell/ports_listing.h"

namespace qv::cli {

// What a production line has done so far.
struct LineTally {
  uint32_t devices = 0;      // devices whose job ran
  uint32_t done = 0;         // of them, those whose job was done
  uint32_t failed = 0;       // and those whose job failed or was stopped
  uint32_t unrecorded = 0;   // device records that could not be written to the journal
  bool interrupted = false;  // the line was stopped with Ctrl-C

  // Counts a device by its job's exit status.
  void Count(int exit_status);
};

// The line's exit status: 130 when it was stopped with Ctrl-C (the CLI's promise for Ctrl-C,
// whatever the devices before it did); 1 when a device failed or a device's record could not be
// written; 0 when every device was done.
int LineExitStatus(const LineTally& tally);

// One device's result, as the operator reads it.
struct DeviceReport {
  uint32_t sequence = 0;
  PortRow port;
  std::optional<device::Identity> identity;
  int exit_status = 0;
  std::string text;  // the result in the system's own text (or the CLI's line); empty: none
  int64_t elapsed_ms = 0;
  // The command compared the device with a file (diff): its exit status 0 is the verdict "same",
  // 1 "DIFFERS", not done and failed.
  bool compared = false;
};

// The device's status line, with the running count (the tally already counting this device):
//   device 3, COM1 (/dev/ttyACM0), type=0x21 version=0x0405, 1.4 s: done: Настройки ...;
//   3 done, 0 failed
// "FAILED" for a job that failed, "stopped" for one that Ctrl-C stopped, "same" and "DIFFERS" for
// a comparison; without the type and version when the device did not say them.
std::string DeviceStatusLine(const DeviceReport& report, const LineTally& tally);

// The line's last line: "line ended: 5 devices, 4 done, 1 failed, 12.5 s per device, 62.3 s in
// all" ("line stopped with Ctrl-C: ..."), with the records the journal is missing.
std::string LineSummaryLine(const LineTally& tally, int64_t elapsed_ms);

}  // namespace qv::cli
