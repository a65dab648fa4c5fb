// restore: a settings file written back into the device, after the re-plug question (or --yes,
// or the re-plug wait), and read back with --verify; limited to some areas with --areas; with
// --dry-run compared with the device instead, and nothing written.

#include "apps/cli/cli_commands.h"
#include "apps/cli/command_output.h"
#include "apps/cli/device_session.h"
#include "apps/cli/file_info.h"
#include "jobs/area_list.h"
#include "jobs/file_io.h"
#include "jobs/settings_restore.h"

namespace qv::cli {
namespace {

// The areas listed must be in the file's FAT; the device's is checked once it has been read.
bool AreasInFile(const Options& options, Environment& env, const JobPlan& plan) {
  const size_t count = plan.input->settings->image.at(0);
  if (auto past = FirstAreaPast(options.areas, count)) {
    ShowRefusal(env, *plan.result, AreaNotInFileText(*past, count));
    return false;
  }
  return true;
}

// A dry run's verdict: 0 when a restore would change no byte, 1 when it would.
int DryRunVerdict(int status, Environment& env, const CommandResult& result) {
  if (status != kExitOk || !result.diff) return status;
  ShowDiff(env, *result.diff);
  return result.diff->DifferingBytes() == 0 ? kExitOk : kExitFailed;
}

}  // namespace

bool CheckRestoreInput(const Options& options, Environment& env, const JobPlan& plan) {
  // A dry run writes nothing and asks nothing: the re-plug before a write is not needed.
  if (!options.dry_run && !options.assume_yes && !options.wait_replug && !env.stdin_is_terminal) {
    Problem(env, *plan.result,
            "restore asks to re-plug the device first and needs a terminal for the answer; give "
            "--yes to answer it beforehand");
    return false;
  }
  return InputAccepted(env, *plan.result,
                       [&] {
                         plan.input->settings =
                             DecodeSettingsFile(ReadWholeFile(PathFromText(options.file)));
                         plan.result->settings = SettingsFactsOf(*plan.input->settings);
                       }) &&
         AreasInFile(options, env, plan);
}

int RestoreCommand(const Options& options, Environment& env, const JobPlan& plan) {
  plan.result->file = options.file;
  if (!options.areas.empty()) plan.result->only_areas = options.areas;
  int status = RunDeviceJob(options, env, plan, [&](DeviceSession& s, JobContext& ctx) {
    s.UI().SetAssumeYes(options.assume_yes || options.dry_run);
    if (options.wait_replug) s.UI().SetAnswer([&s] { return s.WaitForReplug(); });
    return RestoreSettings(ctx, RestoreOptions{.verify = options.verify,
                                               .file = &*plan.input->settings,
                                               .areas = options.areas,
                                               .dry_run = options.dry_run});
  });
  return options.dry_run ? DryRunVerdict(status, env, *plan.result) : status;
}

}  // namespace qv::cli
