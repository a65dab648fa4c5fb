/*
 * Builds the device's side of a settings comparison and runs the comparison job that writes
 * nothing. RunDeviceDiff reads the device's FAT blocks and plans the restore's area pairs from the
 * file's image and that table. ReadDeviceSide then assembles the blocks those areas touch, taking
 * the ones the table already holds from it and reading only the rest. CompareSettings sets that
 * side against the file's side.
 */
#include "jobs/settings_compare.h"

#include "jobs/input_refused.h"
#include "jobs/job_texts.h"
#include "jobs/job_ui.h"
#include "jobs/settings_blocks.h"
#include "link/device_commands.h"

namespace qv {

SettingsSide ReadDeviceSide(DeviceRequests& link, ProgressDialog& progress, uint16_t version,
                            const std::vector<uint8_t>& table, const std::vector<AreaWrite>& plan) {
  SettingsSide side;
  side.version = version;
  side.table = table;
  side.memory.blocks = BlocksOfAreas(plan);
  // With 32-byte blocks a 96-byte table gives held 3, so blocks 1 to 3 are copied from the table
  // and never read twice.
  const size_t held = table.size() / device::kBlockBytes;  // blocks 1 to held
  auto in_table = [held](uint16_t block) { return block >= 1 && block <= held; };
  std::vector<uint16_t> to_read;
  for (uint16_t block : side.memory.blocks) {
    if (!in_table(block)) to_read.push_back(block);
  }
  std::vector<uint8_t> read;
  ReadSettingsBlocks(link, to_read, progress, read);
  // The gauge moves only after a block is read, so with nothing to read it would stay where the
  // FAT read left it.
  if (to_read.empty()) progress.SetGauge(100);

  // to_read was filled in the order of side.memory.blocks, so the n-th block not in the table sits
  // at n × kBlockBytes in read; a table block b sits at (b − 1) × kBlockBytes, because the table
  // starts at block 1.
  size_t next = 0;
  for (uint16_t block : side.memory.blocks) {
    auto from = in_table(block)
                    ? table.begin() + (block - 1) * device::kBlockBytes
                    : read.begin() + static_cast<ptrdiff_t>(next++ * device::kBlockBytes);
    side.memory.bytes.insert(side.memory.bytes.end(), from, from + device::kBlockBytes);
  }
  return side;
}

JobResult RunDeviceDiff(JobContext& ctx, ConnectedDevice& device, const SettingsFile& file) {
  StartStage(device.progress, *ctx.ui, texts::kReadingFat, /*process_messages=*/true);
  // From the FAT read on, the job cannot be cancelled.
  device.progress.ShowCancel(false);
  std::vector<uint8_t> table;
  ReadSettingsBlocks(ctx.link, BlockRange(1, kDeviceTableBytes / device::kBlockBytes),
                     device.progress, table);
  std::vector<AreaWrite> plan;
  // Only a refused table is caught here; a failed block read leaves as the link's exception.
  try {
    plan = PlanRestoreAreas(file.image, table);
  } catch (const InputRefused& e) {
    ctx.ui->ShowError(e.what());
    return {JobOutcome::kRefused};
  }
  StartStage(device.progress, *ctx.ui, texts::kReadingSettings, /*process_messages=*/true);
  SettingsSide side =
      ReadDeviceSide(ctx.link, device.progress, device.identity.version, table, plan);
  JobResult result;
  result.diff = CompareSettings(side, FileSide(file));
  return result;
}

}  // namespace qv
