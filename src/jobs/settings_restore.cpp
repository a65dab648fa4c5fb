#include "jobs/settings_restore.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/rounding.h"
#include "jobs/device_door.h"
#include "jobs/file_io.h"
#include "jobs/input_refused.h"
#include "jobs/job_texts.h"
#include "jobs/job_ui.h"
#include "jobs/restore_plan.h"
#include "jobs/restore_verify.h"
#include "jobs/settings_blocks.h"
#include "jobs/settings_compare.h"
#include "jobs/settings_diff_text.h"
#include "link/device_requests.h"

namespace qv {
namespace {

// One area: BeginArea, its bytes in chunks of 32 (the last one may be short), StoreArea.
void WriteArea(DeviceRequests& link, const AreaWrite& area, const uint8_t* bytes) {
  constexpr uint16_t kTimeout = device::timeout::kRestoreArea;
  constexpr uint16_t kChunk = device::kChunkBytes;
  device::BeginArea(link, area.device_start, area.stored_length, kTimeout);
  uint16_t whole = area.bytes / kChunk;
  for (uint16_t k = 0; k < whole; ++k) {
    device::WriteChunk(link, k, bytes + k * kChunk, kChunk, kTimeout);
  }
  if (uint16_t rest = area.bytes % kChunk) {
    device::WriteChunk(link, whole, bytes + whole * kChunk, rest, kTimeout);
  }
  device::StoreArea(link, area.device_start, area.stored_length, kTimeout);
}

void CopyFatRecord(const std::vector<uint8_t>& table, WindowFields& fields) {
  std::copy_n(table.begin(), kFatRecordBytes, fields.FatRecord.begin());
}

// How a step that may end the job ended it; nothing when the job goes on.
using StepEnd = std::optional<JobOutcome>;

// Checks the file's version word against the device's.
StepEnd CheckSettingsFile(JobContext& ctx, const SettingsFile& file) {
  ctx.fields.SettingsVersion = file.version;
  if (ctx.fields.SettingsVersion != ctx.fields.DeviceVersion) {
    ctx.ui->ShowError(texts::kDeviceVersionMismatch);
    return JobOutcome::kFailed;
  }
  CopyFatRecord(file.image, ctx.fields);
  ctx.fields.FileFirmwareVersion = ctx.fields.FatRecord[1];
  return std::nullopt;
}

// Reads the device's FAT and checks its firmware version byte against the file's. From here on
// the job cannot be cancelled.
StepEnd LoadDeviceTable(JobContext& ctx, ProgressDialog& progress,
                        std::vector<uint8_t>& device_table) {
  StartStage(progress, *ctx.ui, texts::kReadingFat, /*process_messages=*/true);
  progress.ShowCancel(false);
  ReadSettingsBlocks(ctx.link, BlockRange(1, kDeviceTableBytes / device::kBlockBytes), progress,
                     device_table);
  CopyFatRecord(device_table, ctx.fields);
  ctx.fields.DeviceFirmwareVersion = ctx.fields.FatRecord[1];
  if (ctx.fields.DeviceFirmwareVersion != ctx.fields.FileFirmwareVersion) {
    ctx.ui->ShowError(texts::kFirmwareVersionMismatch);
    return JobOutcome::kFailed;
  }
  return std::nullopt;
}

// Checks every area pair before the first one is written, then the list of areas against the
// pairs; the plan keeps the areas listed.
StepEnd PlanAreas(JobContext& ctx, const SettingsFile& file,
                  const std::vector<uint8_t>& device_table, const AreaList& areas,
                  std::vector<AreaWrite>& plan) {
  try {
    plan = PlanRestoreAreas(file.image, device_table);
  } catch (const InputRefused& e) {
    ctx.ui->ShowError(e.what());
    return JobOutcome::kRefused;
  }
  if (auto past = FirstAreaPast(areas, plan.size())) {
    ctx.ui->ShowError(AreaNotPairedText(*past, plan.size()));
    return JobOutcome::kRefused;
  }
  std::erase_if(plan, [&](const AreaWrite& area) { return !AreaListed(areas, area.area); });
  return std::nullopt;
}

// Reads the device's side of the areas to be written and compares it with the file. A dry run
// ends here; the question lets the user decide whether to write.
StepEnd CompareFirst(JobContext& ctx, ConnectedDevice& device, const SettingsFile& file,
                     const std::vector<uint8_t>& device_table, const std::vector<AreaWrite>& plan,
                     const RestoreOptions& options, JobResult& result) {
  StartStage(device.progress, *ctx.ui, texts::kReadingSettings, /*process_messages=*/true);
  SettingsSide side =
      ReadDeviceSide(ctx.link, device.progress, device.identity.version, device_table, plan);
  result.diff = CompareSettings(side, FileSide(file), options.areas);
  if (options.dry_run) return JobOutcome::kDone;
  if (ctx.ui->AskYesNo(PreviewQuestion(*result.diff)) != Messages::kYes) {
    return JobOutcome::kCancelled;
  }
  return std::nullopt;
}

void WriteAreas(JobContext& ctx, ProgressDialog& progress, const std::vector<AreaWrite>& plan,
                const std::vector<uint8_t>& image) {
  StartStage(progress, *ctx.ui, texts::kWritingSettings, /*process_messages=*/true);
  for (size_t i = 0; i < plan.size(); ++i) {
    WriteArea(ctx.link, plan[i], image.data() + plan[i].image_offset);
    progress.SetGauge(
        PercentHalfEven(static_cast<int64_t>(i + 1), static_cast<int64_t>(plan.size())));
  }
}

// Reads the written areas back and compares them with what was sent; the first difference is
// shown.
bool VerifyAreas(JobContext& ctx, ProgressDialog& progress, const std::vector<AreaWrite>& plan,
                 const std::vector<uint8_t>& image) {
  StartStage(progress, *ctx.ui, texts::kCheckingSettings, /*process_messages=*/true);
  SettingsReadBack read_back = ReadBackAreas(ctx.link, progress, plan);
  if (auto difference = FirstDifference(plan, image, read_back)) {
    ctx.ui->ShowError(VerifyMismatchText(*difference));
    return false;
  }
  return true;
}

}  // namespace

JobResult RunRestore(JobContext& ctx, ConnectedDevice& device, const SettingsFile& file,
                     const RestoreOptions& options) {
  // The working buffers of the device's table and the plan, released when the job ends.
  std::vector<uint8_t> device_table;
  std::vector<AreaWrite> plan;
  ctx.fields.DeviceVersion = device.identity.version;
  JobResult result;
  result.record.settings = DigestOf(EncodeSettingsFile(file.version, file.image));
  StepEnd end = CheckSettingsFile(ctx, file);
  if (!end) end = LoadDeviceTable(ctx, device.progress, device_table);
  if (!end) end = PlanAreas(ctx, file, device_table, options.areas, plan);
  if (!end && (options.dry_run || options.preview)) {
    end = CompareFirst(ctx, device, file, device_table, plan, options, result);
  }
  if (end) {
    result.outcome = *end;
    return result;
  }

  WriteAreas(ctx, device.progress, plan, file.image);
  if (options.verify) {
    result.verified = VerifyAreas(ctx, device.progress, plan, file.image);
    if (!*result.verified) {
      result.outcome = JobOutcome::kFailed;
      return result;
    }
  }
  ctx.ui->ShowInfo(texts::kSettingsWritten);
  return result;
}

JobResult RestoreSettings(JobContext& ctx, const RestoreOptions& options) {
  auto hold = ctx.guard.TryStart();
  if (!hold) return {JobOutcome::kBusy};
  if (ctx.ui->AskYesNo(texts::kReplugPrompt) != Messages::kYes) return {JobOutcome::kCancelled};
  DeviceDoor door(ctx);
  if (!door.Open(/*process_messages=*/false)) return door.NotOpened();
  SettingsFile read;  // declared after the door: released before the dialog goes
  ctx.fields.DeviceVersion = door.Device().identity.version;

  if (!options.file) {
    auto path = ctx.ui->ChooseSettingsFile();
    if (!path) return door.Finish({JobOutcome::kCancelled});
    try {
      read = DecodeSettingsFile(ReadWholeFile(*path));
    } catch (const InputRefused& e) {
      ctx.ui->ShowError(e.what());
      return door.Finish({JobOutcome::kRefused});
    }
  }
  return door.Finish(RunRestore(ctx, door.Device(), options.file ? *options.file : read, options));
}

}  // namespace qv
