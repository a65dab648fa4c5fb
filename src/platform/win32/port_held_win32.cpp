#include "platform/serial_device.h"
#include "platform/win32/windows_api.h"

namespace qv::platform {

// Windows opens a COM port for one program at a time: a port that another program has open
// refuses everyone else, most often with "access denied".
bool HeldElsewhere(const std::error_code& ec) {
  if (ec == std::errc::device_or_resource_busy) return true;
  if (ec.category() != std::system_category()) return false;
  switch (ec.value()) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
      return true;
  }
  return false;
}

}  // namespace qv::platform
