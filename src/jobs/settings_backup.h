#pragma once

#include <filesystem>
#include <optional>

#include "jobs/job_context.h"
#include "jobs/job_session.h"

namespace qv {

// The settings backup, the job behind bGetParamsClick: finds the device's port, waits until the
// device answers, then runs the backup on it (RunBackup). A front end may name the file itself
// (`output`). A failed block read or file write leaves as Exception after the clean-up, and no
// file (nor a part of one) is left behind: an older file of that name stays.
JobResult BackupSettings(JobContext& ctx,
                         const std::optional<std::filesystem::path>& output = std::nullopt);

// The backup on a device that has answered: its version word goes to SettingsVersion, settings
// blocks 1 to 127 are read and saved, scrambled, behind the version word, and
// "Настройки сохранены в файл " and the file's name are shown. Without `output` the file is
// named after the local date and time at which the reading finished and lies in the context's
// backup folder, by default the current one ("2026_02_03_09_05.prmz"); when that name is taken it
// gets the first free one of "2026_02_03_09_05_2.prmz", "_3", ..., so a backup never replaces
// another. A file named by `output` is replaced, as asked. The result names the file written and
// records its digest and the digests of its areas.
JobResult RunBackup(JobContext& ctx, ConnectedDevice& device,
                    const std::optional<std::filesystem::path>& output);

}  // namespace qv
