/*
 * Reaches port n through the port table's path, probing and opening that device by path.
 */
#include "platform/table_serial_platform.h"

#include "platform/serial_device.h"

namespace qv::platform {

bool TableSerialPlatform::Probe(int n) {
  const std::string& path = table_.Path(n);
  return !path.empty() && ProbeSerialDevice(path);
}

std::unique_ptr<SerialPort> TableSerialPlatform::Open(int n, std::error_code& ec) {
  const std::string& path = table_.Path(n);
  // A port with no path in the table is reported as no_such_device, before any device is touched.
  if (path.empty()) {
    ec = std::make_error_code(std::errc::no_such_device);
    return nullptr;
  }
  return OpenSerialDevice(path, ec);
}

std::string TableSerialPlatform::DevicePath(int n) const {
  return table_.Path(n);
}

}  // namespace qv::platform
