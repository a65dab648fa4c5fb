// info: what a .rom's trailer or a .prmz's version word and FAT say, without a device.

#include <vector>

#include "apps/cli/cli_commands.h"
#include "apps/cli/command_output.h"
#include "apps/cli/file_info.h"
#include "apps/cli/json_result.h"
#include "common/exception.h"
#include "jobs/file_io.h"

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
    if (kind == FileKind::kFirmware) {
      FirmwareFacts facts = FirmwareFactsOf(std::move(bytes));
      TextOut(env) << DescribeFirmwareFile(facts) << std::flush;
      result.firmware = facts;
    } else {
      SettingsFacts facts = SettingsFactsOf(bytes);
      TextOut(env) << DescribeSettingsFile(facts) << std::flush;
      result.settings = std::move(facts);
    }
    return kExitOk;
  } catch (const Exception& e) {
    ShowRefusal(env, result, e.what());
    return kExitUsage;
  }
}

}  // namespace qv::cli
