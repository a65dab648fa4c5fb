#include "platform/serial_device.h"
#include "platform/win32/windows_api.h"

namespace qv::platform {

// Windows opens a COM port for one program at a time: a port that another program has open
// refuses everyone else with "access denied", which reads as a matter of rights to the user.
std::string OpenAdvice(const std::string&, const std::error_code& ec) {
  if (ec.category() != std::system_category()) return {};
  switch (ec.value()) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
      return "another program holds the port (a terminal program, a second copy of this tool); "
             "close it and try again";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "the port is not there now; is the device plugged in? quorvane-cli ports lists the "
             "ports there are";
  }
  return {};
}

}  // namespace qv::platform
