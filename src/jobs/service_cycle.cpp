#include "jobs/service_cycle.h"

#include <utility>

#include "common/exception.h"
#include "jobs/date_time_text.h"
#include "jobs/device_door.h"
#include "jobs/file_io.h"
#include "jobs/firmware_upload.h"
#include "jobs/input_refused.h"
#include "jobs/job_texts.h"
#include "jobs/service_ui.h"
#include "jobs/settings_backup.h"
#include "jobs/settings_file.h"
#include "jobs/settings_restore.h"

namespace qv {
namespace {

// The gauge of the cycle's dialog as the waits move it: shown with a percentage, hidden for a
// wait without a known end; the dialog is only told of a change.
class WaitGauge {
 public:
  explicit WaitGauge(ProgressDialog& dialog) : dialog_(dialog) {}
  void operator()(std::optional<int> percent) {
    if (told_ && percent == shown_) return;
    if (percent) dialog_.SetGauge(*percent);
    if (!told_ || percent.has_value() != shown_.has_value()) {
      dialog_.ShowGauge(percent.has_value());
    }
    told_ = true;
    shown_ = percent;
  }

 private:
  ProgressDialog& dialog_;
  bool told_ = false;  // the gauge as the job before the waits left it, until first told
  std::optional<int> shown_;
};

class ServiceRun {
 public:
  // The jobs run on the front end's context with the cycle's own user interface.
  ServiceRun(const JobContext& ctx, ServiceUI& ui, const ServiceRequest& request,
             ServiceResult& result)
      : ctx_(ctx), ui_(ui), request_(request), result_(result) {
    ctx_.ui = &ui_;
  }

  void Run() {
    if (!BackupAndUpload()) return;
    if (!Replug()) return;
    RestoreAndVerify();
  }

  // Whether the cycle ends with its own closing message: once it has reached the device, unless
  // the firmware did not fit it.
  bool Closes() const { return reached_device_ && !result_.firmware_mismatch; }

 private:
  // Adds the stage's result with the last message shown; true when the cycle goes on.
  bool Record(ServiceStage stage, JobOutcome outcome) {
    return Record(stage, outcome, ui_.TakeLast());
  }
  bool Record(ServiceStage stage, JobOutcome outcome, std::string message) {
    result_.stages.push_back({stage, outcome, std::move(message)});
    if (outcome != JobOutcome::kDone && result_.outcome == JobOutcome::kDone) {
      result_.outcome = outcome;
    }
    return outcome == JobOutcome::kDone;
  }

  // Between stages: a stop request (or a Cancel that came while the button could be pressed)
  // keeps the next stage from starting.
  bool StopsBefore(ServiceStage stage) {
    ProgressDialog* dialog = ui_.Dialog();
    if (!request_.watch.Cancelled() && !(dialog && dialog->Cancelled())) return false;
    Record(stage, JobOutcome::kCancelled);
    return true;
  }

  // A stage's work on the device. A failure that the job leaves to the front end's top-level
  // error report is shown here as it would be there, and ends the stage.
  template <typename Body>
  JobResult Guarded(Body body) {
    try {
      return body();
    } catch (const Exception& e) {
      ui_.ShowError(e.what());
      return {JobOutcome::kFailed};
    }
  }

  // Keeps the last failure of a connection wait, for the CLI's report when its time runs out.
  void KeepConnectFailure(const DeviceDoor& door) {
    if (!door.ConnectFailure().empty()) result_.connect_failure = door.ConnectFailure();
  }

  // The firmware: the front end's, or the one the user chooses, read now; null after the stage's
  // result is recorded.
  const FirmwareImage* Firmware(FirmwareImage& chosen) {
    if (request_.image) return request_.image;
    std::optional<std::filesystem::path> path = ui_.ChooseFirmwareFile();
    if (!path) return Record(ServiceStage::kBackup, JobOutcome::kCancelled), nullptr;
    JobResult read = Guarded([&] {
      try {
        chosen = ParseFirmwareImage(ReadWholeFile(*path));
      } catch (const InputRefused& e) {
        ui_.ShowError(e.what());
        return JobResult{JobOutcome::kRefused};
      }
      return JobResult{};
    });
    if (read.outcome != JobOutcome::kDone)
      return Record(ServiceStage::kBackup, read.outcome), nullptr;
    return &chosen;
  }

  // The device's search, the firmware, the connection wait, and the check of the firmware's type
  // and version against the device before anything is read or written: false after the stage's
  // result is recorded.
  bool Open(DeviceDoor& door, FirmwareImage& chosen, const FirmwareImage*& image) {
    if (!door.FindPort()) return Record(ServiceStage::kBackup, door.NotOpened().outcome);
    image = Firmware(chosen);
    if (!image) return false;
    reached_device_ = true;
    bool open = door.Connect(/*process_messages=*/true);
    KeepConnectFailure(door);
    if (!open) return Record(ServiceStage::kBackup, door.NotOpened().outcome);
    result_.record.firmware = DigestOf(image->bytes);
    ConnectedDevice& device = door.Device();
    device.progress.SetLabel(texts::kIdentifying);
    if (FirmwareFitsDevice(device.identity, *image)) return true;
    ui_.ShowError(texts::kTypeMismatch);
    result_.firmware_mismatch = true;
    return Record(ServiceStage::kUpload, JobOutcome::kFailed);
  }

  bool BackupAndUpload() {
    DeviceDoor door(ctx_);
    FirmwareImage chosen;  // declared after the door: released before the dialog goes
    const FirmwareImage* image = nullptr;
    if (!Open(door, chosen, image)) return false;
    ConnectedDevice& device = door.Device();

    JobResult backup = Guarded([&] { return RunBackup(ctx_, device, request_.output); });
    result_.backup = backup.settings_file;
    result_.record.settings = backup.record.settings;
    result_.record.areas = backup.record.areas;
    if (!Record(ServiceStage::kBackup, backup.outcome)) return false;
    if (StopsBefore(ServiceStage::kUpload)) return false;
    // The backup just made is the safety copy.
    JobResult upload = Guarded([&] { return RunUpload(ctx_, device, *image, {}); });
    return Record(ServiceStage::kUpload, upload.outcome);
  }

  // The device's own time after the upload, its port watched and nothing sent.
  WaitOutcome WaitOutDeviceReset(DeviceWatch& watch) {
    if (request_.reset_ms <= 0) return WaitOutcome::kDone;
    DeviceWatch::Presence present = request_.port_present;
    if (!present) present = [] { return true; };
    return watch.Countdown(request_.reset_ms, present, result_.pulled_early_ms);
  }

  // The waits after the upload, on the cycle's dialog: the device's own time, the re-plug and
  // the settle time. The dialog's Cancel can be pressed throughout, and the window's messages are
  // processed between the slices of every wait.
  bool Replug() {
    if (StopsBefore(ServiceStage::kReplug)) return false;
    ProgressDialog& dialog = *ui_.Dialog();
    DeviceWatch watch = request_.watch.Through(
        [&dialog](const std::string& text) { dialog.SetLabel(text); }, WaitGauge(dialog),
        [this, &dialog] {
          ui_.ProcessMessages();
          return dialog.Cancelled();
        });
    ui_.EnterPhase(JobPhase::kWaiting);
    dialog.ShowCancel(true);
    WaitOutcome waited = WaitOutDeviceReset(watch);
    if (waited == WaitOutcome::kDone) {
      waited = WaitForReplug(watch, request_.replug_limit_ms, request_.settle_ms);
    }
    ui_.EnterPhase(JobPhase::kIdle);
    if (waited == WaitOutcome::kTimedOut) ui_.ShowError(texts::kReplugTimedOut);
    JobOutcome outcome = waited == WaitOutcome::kDone       ? JobOutcome::kDone
                         : waited == WaitOutcome::kTimedOut ? JobOutcome::kFailed
                                                            : JobOutcome::kCancelled;
    return Record(ServiceStage::kReplug, outcome);
  }

  void RestoreAndVerify() {
    if (StopsBefore(ServiceStage::kRestore)) return;
    SettingsFile file;
    JobResult loaded = Guarded([&] {
      file = DecodeSettingsFile(ReadWholeFile(*result_.backup));
      return JobResult{};
    });
    if (loaded.outcome != JobOutcome::kDone) {
      Record(ServiceStage::kRestore, loaded.outcome);
      return;
    }
    DeviceDoor door(ctx_);
    bool open = door.Open(/*process_messages=*/false);
    KeepConnectFailure(door);
    if (!open) {
      Record(ServiceStage::kRestore, door.NotOpened().outcome);
      return;
    }
    RestoreOptions options;
    options.verify = request_.verify;
    JobResult restore = Guarded([&] { return RunRestore(ctx_, door.Device(), file, options); });
    if (!restore.verified) {
      Record(ServiceStage::kRestore, restore.outcome);
      return;
    }
    // Written, then read back in the same run: its closing message is the read-back's.
    Record(ServiceStage::kRestore, JobOutcome::kDone, {});
    Record(ServiceStage::kVerify, *restore.verified ? JobOutcome::kDone : JobOutcome::kFailed);
  }

  JobContext ctx_;
  ServiceUI& ui_;
  const ServiceRequest& request_;
  ServiceResult& result_;
  bool reached_device_ = false;
};

// Whether the upload began: the device's firmware, and with it its settings, may have changed.
bool UploadBegan(const ServiceResult& result) {
  if (result.firmware_mismatch) return false;
  for (const ServiceStageResult& s : result.stages) {
    if (s.stage == ServiceStage::kUpload) return s.outcome != JobOutcome::kCancelled;
    if (s.stage > ServiceStage::kUpload) return true;
  }
  return false;
}

// The cycle's closing message (see RunServiceCycle).
std::string ClosingText(const ServiceResult& result, bool verify) {
  std::string backup = result.backup ? PathText(*result.backup) : std::string();
  std::string text;
  if (result.outcome == JobOutcome::kDone) {
    text = (verify ? texts::kServiceDone : texts::kServiceDoneUnverified) + backup;
  } else if (!UploadBegan(result)) {
    text = texts::kServiceNothingChanged;
    if (result.backup) text += texts::kServiceNothingChangedCopy + backup;
  } else {
    text = texts::kServiceSettingsKept + backup + texts::kServiceSettingsKeptEnd;
  }
  if (result.pulled_early_ms) {
    // In tenths of a second: how long the device was left in after the upload.
    text += std::string("\n") + texts::kEarlyPull +
            SecondsText(*result.pulled_early_ms / 100 * 100) + texts::kEarlyPullEnd;
  }
  return text;
}

}  // namespace

std::optional<ServiceStage> ServiceResult::StoppedAt() const {
  for (const ServiceStageResult& s : stages) {
    if (s.outcome != JobOutcome::kDone) return s.stage;
  }
  return std::nullopt;
}

ServiceResult RunServiceCycle(JobContext& ctx, const ServiceRequest& request) {
  ServiceResult result;
  auto hold = ctx.guard.TryStart();
  if (!hold) {
    result.outcome = JobOutcome::kBusy;
    return result;
  }
  // The closing message comes while the cycle's dialog is still on the screen.
  ServiceUI ui(*ctx.ui);
  ServiceRun run(ctx, ui, request, result);
  run.Run();
  if (run.Closes()) {
    std::string text = ClosingText(result, request.verify);
    if (result.outcome == JobOutcome::kDone) {
      ctx.ui->ShowInfo(text);
    } else {
      ctx.ui->ShowError(text);
    }
  }
  return result;
}

}  // namespace qv
