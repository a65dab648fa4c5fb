#include "jobs/firmware_upload.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "common/exception.h"
#include "common/rounding.h"
#include "jobs/device_door.h"
#include "jobs/file_io.h"
#include "jobs/firmware_image.h"
#include "jobs/input_refused.h"
#include "jobs/job_session.h"
#include "jobs/job_texts.h"
#include "jobs/job_ui.h"
#include "link/device_requests.h"
#include "link/protocol.h"
#include "platform/clock.h"

namespace qv {
namespace {

constexpr int kProgramAttempts = 3;
constexpr int64_t kProgramRetryPauseMs = 50;
constexpr size_t kChunksPerPage = FirmwareImage::kPageBytes / device::kChunkBytes;

// Sends the page's 32 chunks once; a failure is raised to the caller.
void SendPageChunks(DeviceRequests& link, const uint8_t* page) {
  for (size_t c = 0; c < kChunksPerPage; ++c) {
    device::PageChunk(link, static_cast<uint8_t>(c), page + c * device::kChunkBytes);
  }
}

// Programs the assembled page, up to three attempts; returns the last failure's text, or nothing
// when the page was programmed. The chunks are not sent again between attempts.
std::optional<std::string> ProgramWithRetries(DeviceRequests& link, platform::Clock& clock,
                                              uint32_t address) {
  std::string failure;
  for (int attempt = 1; attempt <= kProgramAttempts; ++attempt) {
    try {
      const char* text = PageStatusFailure(device::ProgramPage(link, address));
      if (!text) return std::nullopt;
      failure = text;
    } catch (const Exception& e) {
      failure = e.what();
    }
    if (attempt < kProgramAttempts) clock.SleepMs(kProgramRetryPauseMs);
  }
  return failure;
}

// Rewrites the head of settings block 0 with the reset marker and tells the boot loader that the
// upload is complete. A failure of FinishUpload does not count.
void RunClosingSequence(DeviceRequests& link) {
  using namespace device::reset_marker;
  std::array<uint8_t, kHeadBytes> head{};
  device::ReadBlock(link, 0, head.data(), head.size(), device::timeout::kUploadClosing);
  std::copy(kBytes.begin(), kBytes.end(), head.begin() + kAt);
  device::WriteChunk(link, 0, head.data(), kHeadBytes, device::timeout::kUploadClosing);
  device::StoreArea(link, 0, kHeadBytes, device::timeout::kUploadClosing);
  try {
    device::FinishUpload(link);
  } catch (const Exception&) {
    // The device may already be restarting; the upload itself is complete.
  }
}

// Sends every page and the closing sequence; returns the outcome after any message was shown.
JobOutcome SendImage(JobContext& ctx, ProgressDialog& progress, const FirmwareImage& image) {
  size_t pages = image.PageCount();
  for (size_t p = 0; p < pages; ++p) {
    // A Cancel click that came before the button was hidden stops the upload here.
    if (progress.Cancelled()) return JobOutcome::kCancelled;
    try {
      SendPageChunks(ctx.link, image.Page(p));
    } catch (const Exception& e) {
      ctx.ui->ShowError(e.what());
      return JobOutcome::kFailed;
    }
    if (auto failure = ProgramWithRetries(ctx.link, ctx.clock, image.PageAddress(p))) {
      ctx.ui->ShowError(*failure);
      return JobOutcome::kFailed;
    }
    progress.SetGauge(PercentHalfEven(static_cast<int64_t>(p + 1), static_cast<int64_t>(pages)));
  }
  try {
    RunClosingSequence(ctx.link);
  } catch (const Exception& e) {
    ctx.ui->ShowError(e.what());
    return JobOutcome::kFailed;
  }
  ctx.ui->ShowInfo(texts::kUploadDone);
  return JobOutcome::kDone;
}

// The copy of the device's settings before the first page, in a stage of its own. Nothing when
// the upload goes on (with the copy, or without it as the user chose); else how it ends, with
// nothing written to the device.
std::optional<JobOutcome> MakeSafetyCopy(JobContext& ctx, ConnectedDevice& device,
                                         const SafetyCopySettings& settings, JobResult& result) {
  StartStage(device.progress, *ctx.ui, texts::kSavingSettings, /*process_messages=*/true);
  try {
    result.safety_copy = WriteSafetyCopy(ctx.link, device.progress, device.identity.version,
                                         settings.folder, ctx.local_time, settings.keep);
    return std::nullopt;
  } catch (const Exception& e) {
    std::string text = texts::kSafetyCopyFailed + std::string(e.what());
    if (settings.on_failure == SafetyCopySettings::OnFailure::kStop) {
      ctx.ui->ShowError(text);
      result.safety_copy_failed = true;
      return JobOutcome::kFailed;
    }
    if (ctx.ui->AskYesNo(text + texts::kGoOnWithoutSafetyCopy) == Messages::kYes) {
      return std::nullopt;
    }
    return JobOutcome::kCancelled;
  }
}

}  // namespace

bool FirmwareFitsDevice(const device::Identity& identity, const FirmwareImage& image) {
  return identity.type == image.McuType && identity.version == image.ImageVersion;
}

const char* PageStatusFailure(const device::PageStatus& status) {
  using namespace device::page_status;
  if (status.flags & kLowSupply) return texts::kLowSupply;
  if (status.flags & kEraseFailed) return texts::kEraseFailed;
  switch (status.code) {
    case kAddressError1:
      return texts::kAddressError1;
    case kAddressError2:
      return texts::kAddressError2;
    case kWriteFailed1:
      return texts::kWriteFailed1;
    case kWriteFailed2:
      return texts::kWriteFailed2;
    default:
      return nullptr;
  }
}

JobResult RunUpload(JobContext& ctx, ConnectedDevice& device, const FirmwareImage& image,
                    const UploadOptions& options) {
  JobResult result;
  result.record.firmware = DigestOf(image.bytes);
  ProgressDialog& progress = device.progress;
  progress.SetLabel(texts::kIdentifying);
  if (!FirmwareFitsDevice(device.identity, image)) {
    ctx.ui->ShowError(texts::kTypeMismatch);
    result.outcome = JobOutcome::kFailed;
    return result;
  }
  if (options.safety_copy) {
    if (auto end = MakeSafetyCopy(ctx, device, *options.safety_copy, result)) {
      result.outcome = *end;
      return result;
    }
  }

  StartStage(progress, *ctx.ui, texts::kUploading, /*process_messages=*/false);
  progress.ShowCancel(false);
  result.outcome = SendImage(ctx, progress, image);
  return result;
}

JobResult UploadFirmware(JobContext& ctx, const UploadOptions& options) {
  auto hold = ctx.guard.TryStart();
  if (!hold) return {JobOutcome::kBusy};
  DeviceDoor door(ctx);
  if (!door.FindPort()) return door.NotOpened();
  std::optional<std::filesystem::path> path;
  if (!options.image) {
    path = ctx.ui->ChooseFirmwareFile();
    if (!path) return {JobOutcome::kCancelled};
  }
  if (!door.Connect(/*process_messages=*/false)) return door.NotOpened();
  FirmwareImage read;  // declared after the door: released before the dialog goes

  ConnectedDevice& device = door.Device();
  device.progress.SetLabel("");
  ctx.ui->ProcessMessages();
  if (path) {
    try {
      read = ParseFirmwareImage(ReadWholeFile(*path));
    } catch (const InputRefused& e) {
      ctx.ui->ShowError(e.what());
      return door.Finish({JobOutcome::kRefused});
    }
  }
  return door.Finish(RunUpload(ctx, device, options.image ? *options.image : read, options));
}

}  // namespace qv
