#pragma once

#include <cstdint>

namespace qv::platform {

// Lets the application process its pending window messages while the device link waits, so that
// the windows keep painting and a Cancel click arrives. The CLI and the tests use NullMessagePump.
class MessagePump {
 public:
  virtual ~MessagePump() = default;
  // Processes every pending window message and returns.
  virtual void ProcessMessages() = 0;
  // The longest a wait for port input may block before ProcessMessages must run again, in
  // milliseconds; negative when the port's wait wakes for window messages by itself (Win32) or
  // when there are no windows at all. A wait with no port to wake it (the port closed or failed)
  // blocks a short slice at a time whenever there are windows.
  virtual int64_t MaxBlockMs() const { return -1; }
  // Whether there are windows whose messages must be processed while the link waits.
  virtual bool HasWindows() const { return true; }
};

// No windows at all: the CLI and the tests. Waits may sleep through to their deadlines.
class NullMessagePump final : public MessagePump {
 public:
  void ProcessMessages() override {}
  bool HasWindows() const override { return false; }
};

}  // namespace qv::platform
