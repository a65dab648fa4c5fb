// diff: what a restore of a settings file would change in the device, or of a file B in a device
// that holds a file A; nothing is written. It answers as diff does: 0 same, 1 different, 2 for
// anything that is no verdict.

#include <optional>

#include "apps/cli/cli_commands.h"
#include "apps/cli/command_output.h"
#include "apps/cli/device_session.h"
#include "jobs/device_door.h"
#include "jobs/file_io.h"
#include "jobs/input_refused.h"
#include "jobs/settings_compare.h"
#include "jobs/settings_diff.h"

namespace qv::cli {
namespace {

// The device's side read and compared with the file: Identify, its FAT, the blocks of its areas.
int CompareWithDevice(const Options& options, Environment& env, const JobPlan& plan) {
  return RunDeviceJob(options, env, plan, [&](DeviceSession&, JobContext& ctx) -> JobResult {
    DeviceDoor door(ctx);
    if (!door.Open(/*process_messages=*/false)) return door.NotOpened();
    return door.Finish(RunDeviceDiff(ctx, door.Device(), *plan.input->settings));
  });
}

// diff A B: B restored into a device that holds A. Tables that a restore would refuse are
// refused with its text.
int CompareFiles(Environment& env, const JobPlan& plan) {
  try {
    plan.result->diff =
        CompareSettings(FileSide(*plan.input->settings), FileSide(*plan.input->second_settings));
    return kExitOk;
  } catch (const InputRefused& e) {
    ShowRefusal(env, *plan.result, e.what());
    return kExitTrouble;
  }
}

// The verdict from how the comparison ended: Ctrl-C stays 130, anything else that gave no
// comparison is trouble.
int Verdict(int status, const std::optional<SettingsDiff>& diff) {
  if (status == kExitCancelled) return kExitCancelled;
  if (status != kExitOk || !diff) return kExitTrouble;
  return diff->Same() ? kExitSame : kExitDifferent;
}

}  // namespace

bool CheckDiffInput(const Options& options, Environment& env, const JobPlan& plan) {
  return InputAccepted(env, *plan.result, [&] {
    plan.input->settings = DecodeSettingsFile(ReadWholeFile(PathFromText(options.file)));
    if (!options.second_file.empty()) {
      plan.input->second_settings =
          DecodeSettingsFile(ReadWholeFile(PathFromText(options.second_file)));
    }
  });
}

int DiffCommand(const Options& options, Environment& env, const JobPlan& plan) {
  plan.result->file = options.file;
  int status;
  if (options.second_file.empty()) {
    status = CompareWithDevice(options, env, plan);
  } else {
    plan.result->second_file = options.second_file;
    status = CompareFiles(env, plan);
  }
  status = Verdict(status, plan.result->diff);
  if (status == kExitSame || status == kExitDifferent) ShowDiff(env, *plan.result->diff);
  return status;
}

}  // namespace qv::cli
