// upload: a firmware image into the device, after a safety copy of its settings.

#include "apps/cli/cli_commands.h"
#include "apps/cli/command_output.h"
#include "apps/cli/device_session.h"
#include "apps/cli/file_info.h"
#include "jobs/file_io.h"
#include "jobs/firmware_upload.h"
#include "jobs/safety_copy.h"

namespace qv::cli {

// Parses the named file into the plan's input and records its facts in the result. UploadCommand
// dereferences plan.input->firmware, so this check must have accepted the file first.
bool CheckFirmwareFile(const Options& options, Environment& env, const JobPlan& plan) {
  return InputAccepted(env, *plan.result, [&] {
    plan.input->firmware = ParseFirmwareImage(ReadWholeFile(PathFromText(options.file)));
    plan.result->firmware = FirmwareFactsOf(*plan.input->firmware);
  });
}

int UploadCommand(const Options& options, Environment& env, const JobPlan& plan) {
  plan.result->file = options.file;
  return RunDeviceJob(options, env, plan, [&](DeviceSession&, JobContext& ctx) {
    UploadOptions upload;
    upload.image = &*plan.input->firmware;
    // A safety copy is requested only when --no-safety-copy is absent and the ini read from the
    // environment asks for one.
    if (!options.no_safety_copy && SafetyCopyWanted(ReadIni(env))) {
      upload.safety_copy = plan.safety_copies;
    }
    JobResult result = UploadFirmware(ctx, upload);
    if (result.safety_copy) {
      env.err << "quorvane-cli: the device's settings before the upload are saved in "
              << PathText(*result.safety_copy) << '\n'
              << std::flush;
    }
    // On a failed copy this only adds the hint to the result. The job's result is still returned
    // as UploadFirmware gave it.
    if (result.safety_copy_failed) {
      Problem(env, *plan.result,
              "nothing was written to the device; to upload without a copy of its settings, add "
              "--no-safety-copy");
    }
    return result;
  });
}

}  // namespace qv::cli
