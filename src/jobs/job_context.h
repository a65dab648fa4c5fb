#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "jobs/date_time_text.h"
#include "jobs/job_guard.h"
#include "jobs/job_record.h"
#include "jobs/settings_diff.h"
#include "jobs/window_fields.h"

namespace qv {

class DeviceRequests;
class JobUI;
namespace platform {
class Clock;
}

// Everything a job works with, passed in by the shell (or the CLI) for each run. A sequence of
// jobs that shows them through a user interface of its own (the service cycle) runs them on a
// copy with another `ui`.
struct JobContext {
  // The requests the job sends the device.
  DeviceRequests& link;
  // The front end's user interface; never null.
  JobUI* ui;
  // The 3000 ms pause between connection attempts and the 50 ms pause between page attempts.
  platform::Clock& clock;
  // The main window's device search, the job's first step (after the re-plug question of the
  // restore): true when the job may go on; false when the device was not found, which the search
  // has already told the user.
  std::function<bool()> FindDevicePort;
  WindowFields& fields;
  JobGuard& guard;
  // The local date and time that names a backup file.
  LocalTimeSource local_time = LocalNow;
  // The folder where a backup named by the date and time rule goes; empty: the current folder.
  std::filesystem::path backup_folder{};
};

// How a job ended, for a front end that reports it (the CLI's exit status). Every message the job
// had to show has been shown by the time it returns.
enum class JobOutcome {
  kDone,       // the success message was shown
  kCancelled,  // the user said No, closed the file dialog or cancelled the connection wait
  kNotFound,   // FindDevicePort found no device and has said so
  kBusy,       // another job holds the link; nothing was done
  kRefused,    // a damaged file or device table was refused with its message; nothing was written
  kFailed,     // a device failure or a version mismatch was shown with ShowError
};

struct JobResult {
  JobResult() = default;
  JobResult(JobOutcome ended, std::string last_connect_failure = {})
      : outcome(ended), connect_failure(std::move(last_connect_failure)) {}

  JobOutcome outcome = JobOutcome::kDone;
  // The failure text of the last connection attempt that the device did not answer, empty when
  // the first attempt succeeded (the CLI reports it when its connection time runs out).
  std::string connect_failure;
  // The settings file a backup wrote, as its closing message names it.
  std::optional<std::filesystem::path> settings_file;
  // The copy of the device's settings that an upload wrote before its first page.
  std::optional<std::filesystem::path> safety_copy;
  // An upload that stopped because its safety copy could not be made (its reason was shown).
  bool safety_copy_failed = false;
  // A restore that read its areas back: whether the device holds what was sent.
  std::optional<bool> verified;
  // The files that went in or came out, by their digests: an upload's firmware file, the
  // settings file a backup wrote or a restore read, a backup's areas.
  JobRecord record;
  // What a restore found in the device before writing (its dry run, the desktop programs'
  // question), or the comparison of a device with a file: the device old, the file new.
  std::optional<SettingsDiff> diff;
};

}  // namespace qv
