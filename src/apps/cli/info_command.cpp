// info: what a .rom's trailer or a .prmz's version word and FAT say, without a device.

#include <vector>

#include "apps/cli/cli_commands.h"
#include "apps/cli/command_output.h"
#include "apps/cli/file_info.h"
#include "apps/cli/json_result.h"
#include "common/exception.h"
#include "jobs/file_io.h"
#include "jobs/job_record.h"
#include "jobs/settings_file.h"

namespace qv::cli {

int InfoCommand(const Options& options, Environment& env, const JobPlan& plan) {
  CommandResult& result = *plan.result;
  FileKind kind = KindOfFile(PathFromText(options.file));
  if (kind == FileKind::kUnknown) {
    Problem(env, result, "info takes a .rom or a .prmz file, not '" + options.file + "'");
    return kExitUsage;
  }
  result.file = options.file;
  try {
    std::vector<uint8_t> bytes = ReadWholeFile(PathFromText(options.file));
    // The digests, as a job's record gives them, so that a script can hold the file to the
    // records of a production line's journal.
    FileDigest digest = DigestOf(bytes);
    if (kind == FileKind::kFirmware) {
      FirmwareFacts facts = FirmwareFactsOf(std::move(bytes));
      TextOut(env) << DescribeFirmwareFile(facts) << std::flush;
      result.firmware = facts;
      result.firmware_digest = std::move(digest);
    } else {
      SettingsFile file = DecodeSettingsFile(bytes);
      SettingsFacts facts = SettingsFactsOf(file);
      TextOut(env) << DescribeSettingsFile(facts) << std::flush;
      result.settings = std::move(facts);
      result.settings_digest = std::move(digest);
      result.area_digests = AreaDigests(file.image);
    }
    return kExitOk;
  } catch (const Exception& e) {
    ShowRefusal(env, result, e.what());
    return kExitUsage;
  }
}

}  // namespace qv::cli
