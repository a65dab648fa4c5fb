#include "jobs/service_cycle.h"

#include <utility>

#include "common/exception.h"
#include "jobs/device_door.h"
#include "jobs/file_io.h"
#include "jobs/firmware_upload.h"
#include "jobs/job_texts.h"
#include "jobs/job_ui.h"
#include "jobs/settings_backup.h"
#include "jobs/settings_file.h"
#include "jobs/settings_restore.h"

namespace qv {
namespace {

// The front end's user interface, passed on unchanged, remembering the last message shown so
// that each stage's result carries its own.
class MessageKeepingUI final : public JobUI {
 public:
  explicit MessageKeepingUI(JobUI& inner) : inner_(inner) {}

  void ShowError(const std::string& text) override {
    last_ = text;
    inner_.ShowError(text);
  }
  void ShowInfo(const std::string& text) override {
    last_ = text;
    inner_.ShowInfo(text);
  }
  int AskYesNo(const std::string& text) override { return inner_.AskYesNo(text); }
  std::unique_ptr<ProgressDialog> CreateProgress() override { return inner_.CreateProgress(); }
  std::optional<std::filesystem::path> ChooseFirmwareFile() override {
    return inner_.ChooseFirmwareFile();
  }
  std::optional<std::filesystem::path> ChooseSettingsFile() override {
    return inner_.ChooseSettingsFile();
  }
  void ProcessMessages() override { inner_.ProcessMessages(); }
  void EnterPhase(JobPhase phase) override { inner_.EnterPhase(phase); }

  // The last message since the last call, and forgets it.
  std::string TakeLast() { return std::exchange(last_, {}); }

 private:
  JobUI& inner_;
  std::string last_;
};

class ServiceRun {
 public:
  // The jobs run on the front end's context with the cycle's own user interface.
  ServiceRun(const JobContext& ctx, MessageKeepingUI& ui, const ServiceRequest& request,
             ServiceResult& result)
      : ctx_(ctx), ui_(ui), request_(request), result_(result) {
    ctx_.ui = &ui_;
  }

  void Run() {
    if (!BackupAndUpload()) return;
    if (!Replug()) return;
    RestoreAndVerify();
  }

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

  // Between stages: a stop request keeps the next stage from starting.
  bool StopsBefore(ServiceStage stage) {
    if (!request_.watch.Cancelled()) return false;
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

  bool BackupAndUpload() {
    DeviceDoor door(ctx_);
    bool open = door.Open(/*process_messages=*/true);
    KeepConnectFailure(door);
    if (!open) return Record(ServiceStage::kBackup, door.NotOpened().outcome);
    ConnectedDevice& device = door.Device();

    JobResult backup = Guarded([&] { return RunBackup(ctx_, device, request_.output); });
    result_.backup = backup.settings_file;
    result_.record.settings = backup.record.settings;
    result_.record.areas = backup.record.areas;
    if (!Record(ServiceStage::kBackup, backup.outcome)) return false;
    if (StopsBefore(ServiceStage::kUpload)) return false;
    // The backup just made is the safety copy.
    JobResult upload = Guarded([&] { return RunUpload(ctx_, device, request_.image, {}); });
    result_.record.firmware = DigestOf(request_.image.bytes);
    return Record(ServiceStage::kUpload, upload.outcome);
  }

  bool Replug() {
    if (StopsBefore(ServiceStage::kReplug)) return false;
    ui_.EnterPhase(JobPhase::kWaiting);
    DeviceWatch watch = request_.watch;
    WaitOutcome waited = WaitForReplug(watch, request_.replug_limit_ms, request_.settle_ms);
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
    ConnectedDevice& device = door.Device();
    JobResult restore =
        Guarded([&] { return RunRestore(ctx_, device, file, RestoreOptions{.verify = true}); });
    if (!restore.verified) {
      Record(ServiceStage::kRestore, restore.outcome);
      return;
    }
    // Written, then read back in the same run: its closing message is the read-back's.
    Record(ServiceStage::kRestore, JobOutcome::kDone, {});
    Record(ServiceStage::kVerify, *restore.verified ? JobOutcome::kDone : JobOutcome::kFailed);
  }

  JobContext ctx_;
  MessageKeepingUI& ui_;
  const ServiceRequest& request_;
  ServiceResult& result_;
};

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
  MessageKeepingUI ui(*ctx.ui);
  ServiceRun(ctx, ui, request, result).Run();
  return result;
}

}  // namespace qv
