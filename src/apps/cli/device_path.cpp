/*
 * Turns a --device argument into the path to open, rewriting only bare port names on Windows.
 */
#include "apps/cli/device_path.h"

#include "platform/port_name.h"

namespace qv::cli {

std::string DevicePathFromArgument(const std::string& argument, PathStyle style) {
  if (style == PathStyle::kWindows) {
    auto name = platform::ParsePortName(argument);
    if (name && name->form == platform::PortNameForm::kName) {
      return "\\\\.\\" + platform::ComName(name->number);
    }
  }
  return argument;
}

}  // namespace qv::cli
