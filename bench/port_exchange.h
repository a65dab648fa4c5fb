#pragma once

#include <cstddef>
#include <cstdint>
#include <system_error>

#include "common/exception.h"
#include "platform/serial_port.h"

namespace qv::bench {

// The floor under the engine: a sealed frame written and the reply read with the port's own
// wait, without purges, time-outs or checks. The reply's first byte is its length.
inline void PortExchange(platform::SerialPort& port, const uint8_t* frame, size_t size) {
  if (port.Write(frame, size)) throw Exception("write failed");
  uint8_t reply[256];
  std::error_code ec;
  size_t got = 0;
  size_t want = 1;
  while (got < want) {
    if (port.WaitReadable(2000) != platform::WaitResult::kReadable) throw Exception("no reply");
    got += port.Read(reply + got, sizeof reply - got, ec);
    if (got > 0) want = reply[0];
  }
}

}  // namespace qv::bench
