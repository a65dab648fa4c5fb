#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>

#include "jobs/job_ui.h"
#include "platform/app_folders.h"

namespace qv {
class TraceWriter;
namespace platform {
class Clock;
class DeviceRegistry;
}  // namespace platform
}  // namespace qv

namespace qv::cli {

// What the commands take from the process they run in; main fills it with the real things.
struct Environment {
  std::ostream& out;
  std::ostream& err;
  std::istream& in;
  bool stdin_is_terminal = false;
  bool stderr_is_terminal = false;
  platform::Clock& clock;
  const std::atomic<bool>& interrupted;
  // The main program's ini file beside the executable: the port table's "Ports" section. It is
  // only read.
  std::filesystem::path ini_path;
  // This system's list of the device's USB entries; null when the build has no device discovery.
  std::function<std::unique_ptr<platform::DeviceRegistry>()> make_registry;
  // Told whenever a job enters another phase (for what Ctrl-C does: StopsAtOnce).
  std::function<void(JobPhase)> on_phase;
  // Where an upload keeps its safety copies: the desktop program's folder of them, so that all
  // of them lie in one place and are trimmed together.
  std::filesystem::path safety_copies = platform::kSafetyCopiesFolderName;

  // Set by RunCommand for the run of one command: the wire trace (--trace); null when not asked
  // for.
  TraceWriter* trace = nullptr;
  // --json was given: stdout carries only the JSON object at the end.
  bool json_on_stdout = false;
};

}  // namespace qv::cli
