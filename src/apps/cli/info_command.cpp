// info: what a .rom's trailer or a .prmz's version word and FAT say, without a device.

#include <vector>

#include "apps/cli/cli_commands.h"
#include "apps/cli/command_output.h"
#include "apps/cli/file_info.h"
#include "apps/cli/json_result.h"
#include "common/exception.h"
#include "jobs/file_io.h"

namespace qv::cli {

int InfoCommand(const Options& options, Environment& env) {
  FileKind kind = KindOfFile(PathFromText(options.file));
  if (kind == FileKind::kUnknown) {
    Problem(env, "info takes a .rom or a .prmz file, not '" + options.file + "'");
    return kExitUsage;
  }
  if (env.json) env.json->file = options.file;
  try {
    std::vector<uint8_t> bytes = ReadWholeFile(PathFromText(options.file));
    if (kind == FileKind::kFirmware) {
      FirmwareFacts facts = FirmwareFactsOf(std::move(bytes));
      TextOut(env) << DescribeFirmwareFile(facts) << std::flush;
      if (env.json) env.json->firmware = facts;
    } else {
      SettingsFacts facts = SettingsFactsOf(bytes);
      TextOut(env) << DescribeSettingsFile(facts) << std::flush;
      if (env.json) env.json->settings = std::move(facts);
    }
    return kExitOk;
  } catch (const Exception& e) {
    ShowRefusal(env, e.what());
    return kExitUsage;
  }
}

}  // namespace qv::cli
