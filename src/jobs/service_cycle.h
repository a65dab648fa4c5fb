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

// The stages of the service cycle, in their order. The re-plug stage begins with the device's
// own time after the upload.
enum class ServiceStage { kBackup, kUpload, kReplug, kRestore, kVerify };

// What a front end gives the cycle: the firmware, where the backup goes, its look at the device,
// its stop request, and whether the restore is read back. Its user interface is the context's:
// the cycle shows its stages on one progress dialog from the first connection wait to its end.
struct ServiceRequest {
  // The image, read and checked before the cycle (the CLI's check of its command line). Null: the
  // user chooses the file after the device search (the firmware dialog), and it is read then.
  const FirmwareImage* image = nullptr;
  // The backup's file; nothing: named by the date and time rule in the context's backup folder,
  // never replacing another file.
  std::optional<std::filesystem::path> output;
  // The re-plug wait's view of the device: its look, its clock and the front end's own stop
  // request (Ctrl-C). The stop request, or the progress dialog's Cancel while it can be pressed,
  // is seen at once while the cycle waits and between stages; a stage at work on the device is
  // not cut off, the cycle stops at its end. The cycle shows the watch's stages on its dialog.
  DeviceWatch watch;
  // Whether the device's port is there, found out without a word to the device (the platform's
  // probe of the port, or the handle the front end keeps): watched through the device's own time
  // after the upload. Null: that time is waited out unwatched.
  DeviceWatch::Presence port_present;
  // The re-plug wait's time limit (0: none) and the pause after the device is back.
  int64_t replug_limit_ms = 0;
  int64_t settle_ms = 10000;
  // The device's own time after the upload, while it resets its settings store.
  int64_t reset_ms = kDeviceResetMs;
  // Read the restored areas back and compare them (ini "Verify"=0 of the desktop programs: not).
  bool verify = true;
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
  // The firmware is for another device type or version: nothing was read or written.
  bool firmware_mismatch = false;
  // The device's port went this long after the upload, before the device's own time was up: its
  // settings reset may not have finished.
  std::optional<int64_t> pulled_early_ms;

  // The stage that did not end with kDone; nothing when every stage did.
  std::optional<ServiceStage> StoppedAt() const;
};

// The service of a device in one run: find its port (and let the user choose the firmware when
// none is given), wait until it answers, check the firmware's type and version against it, back
// up its settings to a file (by the naming rule or `output`); upload the firmware, that backup
// serving as the safety copy; wait out the device's own time (its port watched, nothing sent),
// then for it to be unplugged and plugged back in, and to settle; restore the backup and read it
// back. Each stage runs only when the one before it ended well; a failure is shown with its text
// as the job would show it and ends the cycle with the backup kept. The stages' own closing
// messages are not shown (each stage's result keeps its text): the cycle ends with one message of
// its own, the backup's name in it, once it has reached the device (not after a firmware that
// does not fit it): kServiceDone, or after a failure kServiceNothingChanged (with the backup's name
// once it is written) when the upload had not begun and kServiceSettingsKept from the upload on;
// with kEarlyPull added when the device was pulled too early. The cycle holds the job guard from
// start to end.
ServiceResult RunServiceCycle(JobContext& ctx, const ServiceRequest& request);

}  // namespace qv
