// restore: a settings file written back into the device, after the re-plug question (or --yes,
// or the re-plug wait), and read back with --verify.

#include "apps/cli/cli_commands.h"
#include "apps/cli/command_output.h"
#include "apps/cli/device_session.h"
#include "apps/cli/file_info.h"
#include "jobs/file_io.h"
#include "jobs/settings_restore.h"

namespace qv::cli {

bool CheckRestoreInput(const Options& options, Environment& env, const JobPlan& plan) {
  if (!options.assume_yes && !options.wait_replug && !env.stdin_is_terminal) {
    Problem(env, *plan.result,
            "restore asks to re-plug the device first and needs a terminal for the answer; give "
            "--yes to answer it beforehand");
    return false;
  }
  return InputAccepted(env, *plan.result, [&] {
    plan.input->settings = DecodeSettingsFile(ReadWholeFile(PathFromText(options.file)));
    plan.result->settings = SettingsFactsOf(*plan.input->settings);
  });
}

int RestoreCommand(const Options& options, Environment& env, const JobPlan& plan) {
  plan.result->file = options.file;
  return RunDeviceJob(options, env, plan, [&](DeviceSession& s, JobContext& ctx) {
    s.UI().SetAssumeYes(options.assume_yes);
    if (options.wait_replug) s.UI().SetAnswer([&s] { return s.WaitForReplug(); });
    return RestoreSettings(
        ctx, RestoreOptions{.verify = options.verify, .file = &*plan.input->settings});
  });
}

}  // namespace qv::cli
