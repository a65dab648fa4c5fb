#pragma once

#include "jobs/area_list.h"
#include "jobs/job_context.h"
#include "jobs/job_session.h"
#include "jobs/settings_file.h"

namespace qv {

struct RestoreOptions {
  // After the last StoreArea, read back the blocks that hold the written areas and compare them
  // with what was sent (the CLI's restore --verify and the service cycle; the desktop programs'
  // restore stays as it has always been).
  bool verify = false;
  // The settings file, read and checked before the job (the CLI's check of its command line): the
  // file dialog is not shown and no file is read. Null: the user chooses the file once the device
  // has answered, and it is read then.
  const SettingsFile* file = nullptr;
  // Only these areas, by their position in the two FATs (restore --areas); the others get no
  // request at all. Empty: every area. The checks of the whole file run as ever; an area past the
  // smaller Count is refused once the device's FAT is read, before anything is written.
  AreaList areas{};
  // Read the device's areas and compare them with the file, and write nothing (restore
  // --dry-run): the result carries the comparison.
  bool dry_run = false;
  // Read the device's areas and ask before the first write whether to write (the desktop
  // programs' step 3, unless the ini key Preview is 0); any answer but Yes writes nothing.
  bool preview = false;
};

// The settings restore, the job behind bSetParamsClick: asks the user to re-plug the device,
// finds its port, waits until it answers (DeviceVersion), lets the user choose a *.prmz file,
// reads it and runs the restore on the device (RunRestore). A file that cannot be read leaves as
// Exception after the clean-up; a damaged one is refused with its message.
JobResult RestoreSettings(JobContext& ctx, const RestoreOptions& options = {});

// The restore on a device that has answered: checks the file's version word against the
// device's, reads the device's FAT (blocks 1 to 3) and checks the firmware version bytes of the
// two FATs, checks every area pair and the list of areas, then (for a dry run or the question)
// reads the device's areas ("Чтение настроек...") and compares them with the file, a dry run
// ending there and the question asked with what would change; then writes the areas one by one
// (BeginArea, chunks of up to 32 bytes, StoreArea), reads them back when asked (a difference is
// shown with the area, its address and the first byte that differs) and shows
// "Настройки записаны в МК". The result names the file by its digest. Failures of the block
// reads and the area writes leave as Exception.
JobResult RunRestore(JobContext& ctx, ConnectedDevice& device, const SettingsFile& file,
                     const RestoreOptions& options);

}  // namespace qv
