// service: the whole service of a device in one command: back up its settings, upload the
// firmware, wait for the re-plug, restore the backup and read it back.

#include <string>

#include "apps/cli/cli_commands.h"
#include "apps/cli/command_output.h"
#include "apps/cli/device_session.h"
#include "apps/cli/finish_command.h"
#include "jobs/file_io.h"
#include "jobs/firmware_image.h"
#include "jobs/service_cycle.h"

namespace qv::cli {
namespace {

const char* StageName(ServiceStage stage) {
  switch (stage) {
    case ServiceStage::kBackup:
      return "backup";
    case ServiceStage::kUpload:
      return "upload";
    case ServiceStage::kReplug:
      return "replug";
    case ServiceStage::kRestore:
      return "restore";
    case ServiceStage::kVerify:
      return "verify";
  }
  return "";
}

const char* OutcomeName(JobOutcome outcome) {
  switch (outcome) {
    case JobOutcome::kDone:
      return "done";
    case JobOutcome::kCancelled:
      return "cancelled";
    case JobOutcome::kNotFound:
      return "not_found";
    case JobOutcome::kBusy:
      return "busy";
    case JobOutcome::kRefused:
      return "refused";
    case JobOutcome::kFailed:
      return "failed";
  }
  return "";
}

// What the cycle did: a result per stage, and, as a job's result says them, the backup it wrote,
// the read-back's verdict and the digests of the backup and the firmware.
void TellServiceResult(const ServiceResult& service, CommandResult& result) {
  std::vector<CommandResult::Stage> stages;
  JobResult job;
  job.settings_file = service.backup;
  job.record = service.record;
  for (const ServiceStageResult& s : service.stages) {
    std::optional<std::string> message;
    if (!s.message.empty()) message = s.message;
    stages.push_back({StageName(s.stage), OutcomeName(s.outcome), message});
    if (s.stage == ServiceStage::kVerify) job.verified = s.outcome == JobOutcome::kDone;
  }
  result.stages = std::move(stages);
  TellResult(job, result);
}

// Where the cycle stopped, what is kept, and the command line that finishes the work by hand; a
// firmware that does not fit the device has nothing to finish.
void TellWhereItStopped(const ServiceResult& service, const Options& options, Environment& env,
                        CommandResult& result) {
  auto stopped = service.StoppedAt();
  if (!stopped) return;
  if (service.firmware_mismatch) {
    env.err << "quorvane-cli: the firmware is not for this device; nothing was read from it or "
               "written to it\n"
            << std::flush;
    result.stopped_at = StageName(*stopped);
    return;
  }
  std::string backup = service.backup ? PathText(*service.backup) : std::string();
  std::string finish = FinishCommand(options, *stopped, backup, platform::ThisSystemPathStyle());
  std::string kept =
      service.backup ? "the backup " + backup + " is kept" : "nothing was written to the device";
  env.err << "quorvane-cli: the service stopped at its " << StageName(*stopped) << " stage; "
          << kept << "\nquorvane-cli: to finish the work by hand: " << finish << '\n'
          << std::flush;
  result.stopped_at = StageName(*stopped);
  result.finish = finish;
}

}  // namespace

bool CheckServiceInput(const Options& options, Environment& env, const JobPlan& plan) {
  return CheckFirmwareFile(options, env, plan) && CheckBackupOutput(options, env, plan);
}

int ServiceCommand(const Options& options, Environment& env, const JobPlan& plan) {
  ServiceResult service;
  int status = RunDeviceJob(options, env, plan, [&](DeviceSession& s, JobContext& ctx) {
    ServiceRequest request{.image = &*plan.input->firmware,
                           .output = BackupOutputOf(options),
                           .watch = s.Watch(),
                           .port_present = [&s] { return s.PortPresent(); },
                           .replug_limit_ms = options.connect_timeout_ms,
                           .settle_ms = options.settle_ms};
    service = RunServiceCycle(ctx, request);
    if (service.pulled_early_ms) {
      Warning(env, *plan.result, EarlyPullWarning(*service.pulled_early_ms));
    }
    // A device table refused after the upload is a failure of the cycle, not of its input.
    JobOutcome outcome =
        service.outcome == JobOutcome::kRefused ? JobOutcome::kFailed : service.outcome;
    return JobResult{outcome, service.connect_failure};
  });
  TellServiceResult(service, *plan.result);
  TellWhereItStopped(service, options, env, *plan.result);
  return status;
}

}  // namespace qv::cli
