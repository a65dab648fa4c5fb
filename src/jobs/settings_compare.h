#pragma once

#include <cstdint>
#include <vector>

#include "jobs/job_context.h"
#include "jobs/job_session.h"
#include "jobs/restore_plan.h"
#include "jobs/settings_diff.h"
#include "jobs/settings_file.h"

namespace qv {

class DeviceRequests;
class ProgressDialog;

// The device's side of a comparison with a settings file, read as a restore of the file would
// meet it: its version word, its FAT as read (blocks 1 to 3, `table`) and the blocks that hold
// its part of the areas in `plan`. Blocks among 1 to 3 are taken from the table rather than read
// again; the others are read with the gauge. A failed read raises the link's Exception.
SettingsSide ReadDeviceSide(DeviceRequests& link, ProgressDialog& progress, uint16_t version,
                            const std::vector<uint8_t>& table, const std::vector<AreaWrite>& plan);

// The comparison of a device that has answered with a settings file (diff FILE): reads the
// device's FAT ("Чтение FAT...") and the blocks of the areas a restore of the file would write
// ("Чтение настроек..."), and compares them (CompareSettings, the device old and the file new).
// Nothing is written, and a difference of the version words or the firmware bytes is part of the
// result, not the end of the job. The result carries the comparison; tables that a restore would
// refuse are refused with its message (kRefused). A failed block read leaves as Exception.
JobResult RunDeviceDiff(JobContext& ctx, ConnectedDevice& device, const SettingsFile& file);

}  // namespace qv
