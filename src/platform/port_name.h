#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::platform {

// The highest COM port number the port manager, the port table, the device search and the
// command line know: the ports are COM1..COM99. Windows gives a new device the lowest number it
// has not given out before, so a laptop that has met many USB serial devices puts ours above
// COM32; the device search reads two digits of a friendly name's port, so 99 is the most it can
// name.
inline constexpr int kMaxPort = 99;

// How a port name was written.
enum class PortNameForm {
  kName,        // "COM5", the letters in any case
  kDevicePath,  // "\\.\COM5" or "\\?\COM5", the device namespaces of Windows
  kNumber,      // "5"
};

struct PortName {
  int number = 0;
  PortNameForm form = PortNameForm::kName;
};

// Reads a port name. The number is 1 to 999 (Windows numbers its ports beyond the 32 of the port
// table; the caller checks the range it serves). In "COMn" and the device paths it is written as
// Windows writes it, without a leading zero: "COM05" and "COM0" name no port. A bare number is
// read as a number, so "05" is port 5. Anything else is no port name.
std::optional<PortName> ParsePortName(std::string_view text);

// "COMn", the name under which the user knows port n.
std::string ComName(int n);

}  // namespace qv::platform
