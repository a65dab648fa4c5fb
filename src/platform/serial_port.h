#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

#include "platform/port_name.h"

namespace qv::platform {

// The line settings of a port, as the port manager stores and applies them.
struct LineSettings {
  uint32_t baud_rate = 0;
  uint8_t data_bits = 8;
  uint8_t parity = 0;     // 0 none, 1 odd, 2 even, 3 mark, 4 space
  uint8_t stop_bits = 0;  // 0 one, 1 one and a half, 2 two
};

enum class WaitResult {
  kReadable,  // input is waiting to be read
  kTimeout,   // the time ran out with no input
  kMessage,   // a window message arrived (Win32); the caller processes messages and waits again
  kFailed,    // the port has failed (device gone): waiting again would return at once
};

// How a write stands.
enum class WriteResult {
  kDone,     // every byte has been handed to the driver
  kPending,  // the driver holds the write still (a device that does not drain its endpoint, flow
             // control): wait for it with WaitWritten, or give it up with CancelWrite
  kFailed,   // the write failed; the error code says why, and nothing is pending
};

// One open serial port, held exclusively. Reads never block; a write is handed to the driver
// and, when the driver cannot take it at once, stays pending until it is done or given up, so
// that the caller decides how long to wait and keeps its windows alive meanwhile. Failures are
// reported through std::error_code, never by exceptions: the port manager turns a port that
// failed into a closed one, and the engine into a silent device.
class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Driver queue sizes; a request that a platform may ignore.
  virtual void SetQueueSizes(uint32_t rx_bytes, uint32_t tx_bytes) = 0;
  // Reads the line settings the driver holds now.
  virtual std::error_code GetLineSettings(LineSettings& settings) = 0;
  // Writes line settings; the driver may round the baud rate (read it back to know).
  virtual std::error_code SetLineSettings(const LineSettings& settings) = 0;
  // Reads return at once with what has arrived; writes wait until done.
  virtual void SetImmediateTimeouts() = 0;
  virtual void SetDTR() = 0;
  // Discards received bytes (rx) and bytes not yet sent (tx).
  virtual void Purge(bool rx, bool tx) = 0;

  // Up to max bytes already received; 0 when none has arrived. Sets ec when the port has failed.
  virtual size_t Read(uint8_t* buffer, size_t max, std::error_code& ec) = 0;
  // Starts writing all bytes (the port keeps its own copy of them); kDone when the driver took
  // them at once. Only one write is pending at a time: a write starts after the one before it
  // has ended.
  virtual WriteResult StartWrite(const uint8_t* data, size_t size, std::error_code& ec) = 0;
  // Waits up to timeout_ms (0: just look) for the pending write to end; kPending when it has
  // not, because the time ran out or, on Win32, a window message came first.
  virtual WriteResult WaitWritten(int64_t timeout_ms, std::error_code& ec) = 0;
  // Gives up the pending write: the bytes not yet sent are discarded. Returns once the system
  // has let go of them, with the system's own error for a write that did not end in its time
  // (Win32 ERROR_TIMEOUT, POSIX ETIMEDOUT), to tell the user why.
  virtual std::error_code CancelWrite() = 0;
  // Writes all bytes, waiting for a pending write up to limit_ms (without processing window
  // messages) and giving it up after that with a time-out error. For programs without windows
  // (benchmarks, tests); the link waits for its writes itself.
  std::error_code Write(const uint8_t* data, size_t size, int64_t limit_ms = 10000);

  // Waits until input is readable or timeout_ms has passed (0: just look).
  virtual WaitResult WaitReadable(int64_t timeout_ms) = 0;
};

// The ports COM1..COM99 of this machine. On Windows port n is the device "\\?\COMn"; on POSIX it
// is the device path that the port table gives for n.
class SerialPlatform {
 public:
  virtual ~SerialPlatform() = default;
  // Whether port n is there at this moment, found out without disturbing the port. Windows asks
  // for the port without rights to it, so a port held by another program is not there; Linux
  // looks at the device node and sysfs, so it is, and only its open fails.
  virtual bool Probe(int n) = 0;
  // Opens port n exclusively for reading and writing, in plain byte transfer. Returns null and
  // sets ec when it cannot be opened.
  virtual std::unique_ptr<SerialPort> Open(int n, std::error_code& ec) = 0;
  // The device path of port n, for messages and listings.
  virtual std::string DevicePath(int n) const = 0;
};

}  // namespace qv::platform
