/*
 * Resolves the port options into a Target and explains why a named device cannot be opened.
 * --device wraps one path in a single-entry table at number 1. --port looks the number up in this
 * system's table, read together with the ini file. --auto leaves the port at 0 and supplies a
 * registry for the automatic search. Failures are written to the plan's result, and the caller
 * gets nothing.
 */
#include "apps/cli/device_port.h"

#include "apps/cli/command_output.h"
#include "apps/cli/device_path.h"
#include "jobs/trace_writer.h"
#include "platform/error_text.h"
#include "platform/port_table.h"
#include "platform/serial_device.h"
#include "platform/table_serial_platform.h"
#include "platform/this_system.h"
#include "shell/device_look.h"
#include "shell/ports_listing.h"

namespace qv::cli {
namespace {

// The port at path, named as messages name it; nothing after the problem has been written when
// it must be there now and is not.
std::optional<Target> NamedTarget(platform::PortTable table, int port, std::string port_text,
                                  Environment& env, const JobPlan& plan) {
  const std::string path = table.Path(port);
  // The probe is skipped when the plan allows the device to be absent; otherwise a missing path
  // ends the choice before any target is built.
  if (!plan.device_may_be_absent) {
    if (auto why = WhyNotThere(path)) {
      Problem(env, *plan.result, "cannot open " + port_text + ": " + *why);
      return std::nullopt;
    }
  }
  Target target;
  target.platform = std::make_shared<platform::TableSerialPlatform>(std::move(table));
  target.port = port;
  target.port_text = std::move(port_text);
  return target;
}

}  // namespace

std::string OpenFailureText(const std::string& path, const std::error_code& ec) {
  std::string text = platform::ErrorText(ec);
  std::string advice = platform::OpenAdvice(path, ec);
  // The advice is appended after a semicolon only when the platform has some for this path and
  // error.
  if (!advice.empty()) text += "; " + advice;
  return text;
}

std::optional<std::string> WhyNotThere(const std::string& path) {
  std::error_code ec;
  if (platform::ProbeSerialDevice(path, ec)) return std::nullopt;
  return OpenFailureText(path, ec);
}

std::optional<Target> ChooseTarget(const Options& options, Environment& env, const JobPlan& plan) {
  switch (options.port_choice) {
    case PortChoice::kDevice: {
      std::string path =
          DevicePathFromArgument(options.device_path, platform::ThisSystemPathStyle());
      return NamedTarget(platform::PortTable::SinglePath(path), 1, "the device " + path, env, plan);
    }
    case PortChoice::kNumber: {
      TIniFile ini = ReadIni(env);
      auto table = platform::PortTable::ForThisSystem(&ini);
      const std::string path = table.Path(options.port_number);
      // An empty path means this system's table has no entry for the number.
      if (path.empty()) {
        Problem(env, *plan.result,
                platform::ComName(options.port_number) + " has no device path on this system");
        return std::nullopt;
      }
      return NamedTarget(std::move(table), options.port_number, PortText(options.port_number, path),
                         env, plan);
    }
    case PortChoice::kAuto: {
      // Without a registry factory there is no search, so the user is told to name the port
      // instead.
      if (!env.make_registry) {
        Problem(env, *plan.result,
                "automatic device search is not available in this build; name the port with "
                "--device PATH or --port N");
        return std::nullopt;
      }
      TIniFile ini = ReadIni(env);
      Target target;
      target.platform =
          std::make_shared<platform::TableSerialPlatform>(platform::PortTable::ForThisSystem(&ini));
      target.registry = env.make_registry();
      return target;
    }
  }
  // Reached only for a port_choice value outside the three cases.
  return std::nullopt;
}

bool ChosenPort::Look() {
  return DeviceAnswers(*target_.platform, target_.registry.get(), target_.port, env_.clock,
                       env_.trace);
}

}  // namespace qv::cli
