/*
 * Turns a production line's per-device results and its running tally into the operator's text and
 * the line's exit status. Each device's job status is counted into a LineTally first;
 * DeviceStatusLine then prints that device with the updated counts. At the end, LineSummaryLine
 * and LineExitStatus read the same tally.
 */
#include "apps/cli/line_report.h"

#include <cstdio>

#include "apps/cli/options.h"
#include "jobs/date_time_text.h"
#include "platform/port_name.h"

namespace qv::cli {
namespace {

// Comparison verdicts are matched first, so a diff's status 1 reads "DIFFERS" instead of "FAILED".
// Any status not matched here, including a diff's 2, reads "FAILED".
const char* Verdict(int exit_status, bool compared) {
  if (compared && exit_status == kExitOk) return "same";
  if (compared && exit_status == kExitFailed) return "DIFFERS";
  if (exit_status == kExitOk) return "done";
  if (exit_status == kExitCancelled) return "stopped";
  return "FAILED";
}

std::string Count(uint32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Any status but kExitOk counts as failed, a Ctrl-C stop and a diff's DIFFERS among them, so done
// plus failed always equals devices.
void LineTally::Count(int exit_status) {
  ++devices;
  if (exit_status == kExitOk) {
    ++done;
  } else {
    ++failed;
  }
}

int LineExitStatus(const LineTally& tally) {
  if (tally.interrupted) return kExitCancelled;
  // A record missing from the journal fails the line even when every device's job was done.
  if (tally.failed > 0 || tally.unrecorded > 0) return kExitFailed;
  return kExitOk;
}

std::string DeviceStatusLine(const DeviceReport& r, const LineTally& tally) {
  std::string line =
      "device " + std::to_string(r.sequence) + ", " + PortText(r.port.number, r.port.path);
  if (r.identity) {
    char id[48];
    std::snprintf(id, sizeof id, ", type=0x%02x version=0x%04x", r.identity->type,
                  r.identity->version);
    line += id;
  }
  line += ", " + SecondsOneDecimal(r.elapsed_ms) + ": " + Verdict(r.exit_status, r.compared);
  if (!r.text.empty()) line += ": " + r.text;
  return line + "; " + std::to_string(tally.done) + " done, " + std::to_string(tally.failed) +
         " failed";
}

std::string LineSummaryLine(const LineTally& tally, int64_t elapsed_ms) {
  std::string line = tally.interrupted ? "line stopped with Ctrl-C: " : "line ended: ";
  line += Count(tally.devices, "device", "devices") + ", " + std::to_string(tally.done) +
          " done, " + std::to_string(tally.failed) + " failed";
  // The guard avoids dividing by zero when no device ran. The per-device time is integer
  // milliseconds, e.g. 62300 ms over 5 devices gives 12460 ms, shown as 12.5 s.
  if (tally.devices > 0)
    line += ", " + SecondsOneDecimal(elapsed_ms / tally.devices) + " per device";
  line += ", " + SecondsOneDecimal(elapsed_ms) + " in all";
  if (tally.unrecorded > 0) {
    line += "; " + Count(tally.unrecorded, "record", "records") +
            " could not be written to the journal";
  }
  return line;
}

}  // namespace qv::cli
