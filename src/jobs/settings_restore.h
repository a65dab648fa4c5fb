#pragma once

#include "jobs/job_context.h"
#include "jobs/job_session.h"
#include "jobs/settings_file.h"

namespace qv {

struct RestoreOptions {
  // After the last StoreArea, read back the blocks that hold the written areas and compare them
  // with what was sent (the CLI's restore --verify and the service cycle; the desktop programs'
  // restore stays as it has always been).
  bool verify = false;
};

// The settings restore, the job behind bSetParamsClick: asks the user to re-plug the device,
// finds its port, waits until it answers (DeviceVersion), lets the user choose a *.prmz file,
// reads it and runs the restore on the device (RunRestore). A file that cannot be read leaves as
// Exception after the clean-up; a damaged one is refused with its message.
JobResult RestoreSettings(JobContext& ctx, const RestoreOptions& options = {});

// The restore on a device that has answered: checks the file's version word against the
// device's, reads the device's FAT (blocks 1 to 3) and checks the firmware version bytes of the
// two FATs, checks every area pair, then writes the areas one by one (BeginArea, chunks of up to
// 32 bytes, StoreArea), reads them back when asked (a difference is shown with the area, its
// address and the first byte that differs) and shows "Настройки записаны в МК". The result names
// the file by its digest. Failures of the block reads and the area writes leave as Exception.
JobResult RunRestore(JobContext& ctx, ConnectedDevice& device, const SettingsFile& file,
                     const RestoreOptions& options);

}  // namespace qv
