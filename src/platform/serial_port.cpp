/*
 * Builds the blocking Write from StartWrite, WaitWritten and CancelWrite; a write still pending
 * after limit_ms is given up with CancelWrite's error.
 */
#include "platform/serial_port.h"

namespace qv::platform {

std::error_code SerialPort::Write(const uint8_t* data, size_t size, int64_t limit_ms) {
  std::error_code ec;
  WriteResult result = StartWrite(data, size, ec);
  if (result == WriteResult::kPending) result = WaitWritten(limit_ms, ec);
  if (result == WriteResult::kPending) return CancelWrite();
  return ec;
}

}  // namespace qv::platform
