#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "jobs/device_waits.h"
#include "jobs/firmware_image.h"
#include "jobs/job_context.h"

namespace qv {

// The stages of the service cycle, in their order.
enum class ServiceStage { kBackup, kUpload, kReplug, kRestore, kVerify };

struct ServiceRequest {
  FirmwareImage image;  // read and checked before the cycle starts
  // The backup's file; nothing: named by the date and time rule in the current folder, never
  // replacing another file.
  std::optional<std::filesystem::path> output;
  // The re-plug wait's view of the device. Its cancel predicate (Ctrl-C) is also the cycle's:
  // seen at once while the cycle waits and between stages; a stage at work on the device is not
  // cut off, the cycle stops at its end.
  DeviceWatch watch;
  // The re-plug wait's time limit (0: none) and the pause after the device is back.
  int64_t replug_limit_ms = 0;
  int64_t settle_ms = 10000;
};

// How one stage ended. A stage that was not started is not listed; a stage that the stop request
// kept from starting is listed as kCancelled.
struct ServiceStageResult {
  ServiceStage stage;
  JobOutcome outcome;
  std::string message;  // the last message shown while it ran; empty: none
};

struct ServiceResult {
  JobOutcome outcome = JobOutcome::kDone;  // the first stage's outcome that is not kDone
  std::vector<ServiceStageResult> stages;
  // The backup the cycle wrote; it is kept whatever happened after it, and the restore writes it
  // back.
  std::optional<std::filesystem::path> backup;
  // The failure text of the last connection attempt the device did not answer.
  std::string connect_failure;
  // The backup's file and areas and the firmware file, by their digests, as their stages left
  // them.
  JobRecord record;

  // The stage that did not end with kDone; nothing when every stage did.
  std::optional<ServiceStage> StoppedAt() const;
};

// The service of a device in one run: back up its settings to a file (by the naming rule or
// `output`); upload the firmware, that backup serving as the safety copy; wait for the device to
// be unplugged and plugged back in, and to settle; restore the backup and read it back. Each
// stage runs only when the one before it ended well; a failure is shown with its text as the job
// would show it and ends the cycle with the backup kept. The cycle holds the job guard from start
// to end.
ServiceResult RunServiceCycle(JobContext& ctx, const ServiceRequest& request);

}  // namespace qv
