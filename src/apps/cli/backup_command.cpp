// backup: the device's settings saved to a file named by the date and time rule, or --output.

#include <filesystem>
#include <optional>

#include "apps/cli/cli_commands.h"
#include "apps/cli/command_output.h"
#include "apps/cli/device_session.h"
#include "common/exception.h"
#include "jobs/date_time_text.h"
#include "jobs/file_io.h"
#include "jobs/settings_backup.h"
#include "platform/output_file.h"

namespace qv::cli {

std::optional<std::filesystem::path> BackupOutputOf(const Options& options) {
  if (options.output.empty()) return std::nullopt;
  return PathFromText(options.output);
}

bool CheckBackupOutput(const Options& options, Environment& env, const JobPlan& plan) {
  // The file the backup will write, checked before the device is read: a folder that does not
  // exist or takes no new file is refused now, not after the 127 blocks.
  std::filesystem::path output =
      BackupOutputOf(options).value_or(std::filesystem::path(SettingsFileName(LocalNow())));
  try {
    CheckFileWritable(output);
    return true;
  } catch (const Exception& e) {
    // A folder that is not there is said so; any other refusal with the system's words.
    std::filesystem::path folder = output.parent_path();
    if (folder.empty() || platform::IsFolder(folder)) {
      ShowRefusal(env, *plan.result, e.what());
    } else {
      Problem(env, *plan.result, "the folder " + PathText(folder) + " of --output does not exist");
    }
    return false;
  }
}

int BackupCommand(const Options& options, Environment& env, const JobPlan& plan) {
  if (!options.output.empty()) plan.result->file = options.output;
  return RunDeviceJob(options, env, plan, [&](DeviceSession&, JobContext& ctx) {
    return BackupSettings(ctx, BackupOutputOf(options));
  });
}

}  // namespace qv::cli
