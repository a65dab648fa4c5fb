/*
 * Runs the settings backup. BackupSettings takes the job guard, opens the device and hands it to
 * RunBackup, which the service cycle also calls on its own device. RunBackup reads the settings
 * image, encodes it behind the device's version word and records digests of the file and its
 * areas. It then writes the file over `output` or under a fresh time-stamped name.
 */
#include "jobs/settings_backup.h"

#include <string>
#include <vector>

#include "jobs/device_door.h"
#include "jobs/file_io.h"
#include "jobs/job_texts.h"
#include "jobs/job_ui.h"
#include "jobs/settings_blocks.h"
#include "jobs/settings_file.h"

namespace qv {

JobResult RunBackup(JobContext& ctx, ConnectedDevice& device,
                    const std::optional<std::filesystem::path>& output) {
  ctx.fields.SettingsVersion = device.identity.version;
  StartStage(device.progress, *ctx.ui, texts::kReadingSettings, /*process_messages=*/true);
  // Cancel is hidden while the blocks are read, so the read cannot be stopped midway.
  device.progress.ShowCancel(false);
  std::vector<uint8_t> image = ReadSettingsImage(ctx.link, device.progress);
  std::vector<uint8_t> file = EncodeSettingsFile(ctx.fields.SettingsVersion, image);

  JobResult result;
  result.record.settings = DigestOf(file);
  result.record.areas = AreaDigests(image);
  if (output) {
    WriteFileReplacing(*output, file);
    result.settings_file = *output;
  } else {
    // The name is taken now, after the last block, as the file's time stamp.
    result.settings_file =
        WriteFileUnderFreeName(ctx.backup_folder / SettingsFileName(ctx.local_time()), file);
  }
  ctx.ui->ShowInfo(texts::kSavedToFile + PathText(*result.settings_file));
  return result;
}

JobResult BackupSettings(JobContext& ctx, const std::optional<std::filesystem::path>& output) {
  auto hold = ctx.guard.TryStart();
  if (!hold) return {JobOutcome::kBusy};
  DeviceDoor door(ctx);
  if (!door.Open(/*process_messages=*/true)) return door.NotOpened();
  return door.Finish(RunBackup(ctx, door.Device(), output));
}

}  // namespace qv
