// upload: a firmware image into the device, after a safety copy of its settings.

#include "apps/cli/cli_commands.h"
#include "apps/cli/command_output.h"
#include "apps/cli/device_session.h"
#include "apps/cli/file_info.h"
#include "jobs/file_io.h"
#include "jobs/firmware_upload.h"
#include "jobs/safety_copy.h"

namespace qv::cli {

bool CheckFirmwareFile(const Options& options, Environment& env) {
  return InputAccepted(env, [&] {
    FirmwareFacts facts = FirmwareFactsOf(ReadWholeFile(PathFromText(options.file)));
    if (env.json) env.json->firmware = facts;
  });
}

int UploadCommand(const Options& options, Environment& env) {
  if (env.json) env.json->file = options.file;
  return RunDeviceJob(options, env, [&](DeviceSession& s, JobContext& ctx) {
    s.UI().SetChosenFile(PathFromText(options.file));
    UploadOptions upload;
    if (!options.no_safety_copy && SafetyCopyWanted(ReadIni(env))) {
      upload.safety_copy =
          SafetyCopySettings{env.safety_copies, SafetyCopySettings::OnFailure::kStop};
      // A line keeps every device's copy beside its backups, where its journal names it; the
      // folder of safety copies keeps only the newest.
      if (env.line_port) {
        upload.safety_copy->folder = PathFromText(options.output_dir);
        upload.safety_copy->keep = std::nullopt;
      }
    }
    JobResult result = UploadFirmware(ctx, upload);
    if (result.safety_copy) {
      env.err << "quorvane-cli: the device's settings before the upload are saved in "
              << PathText(*result.safety_copy) << '\n'
              << std::flush;
    }
    if (result.safety_copy_failed) {
      Problem(env,
              "nothing was written to the device; to upload without a copy of its settings, add "
              "--no-safety-copy");
    }
    return result;
  });
}

}  // namespace qv::cli
