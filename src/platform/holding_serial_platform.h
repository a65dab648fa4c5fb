#pragma once

#include <memory>
#include <string>
#include <system_error>

#include "platform/serial_port.h"

namespace qv::platform {

// A serial platform that can hold one port open across the opens and closes of the links that
// use it: a production line holds the port of the device in its fixture from the look that found
// the device, through its job, until the device is gone, so that no other program, nor another
// line's search, can take the device in between. A link opens and closes the held port as always;
// it gets the held system handle and, closing it, hands it back. Every other port is the inner
// platform's.
class HoldingSerialPlatform final : public SerialPlatform {
 public:
  explicit HoldingSerialPlatform(SerialPlatform& inner) : inner_(inner) {}
  ~HoldingSerialPlatform() override;

  // The held port is there while its handle works, whatever the system's probe says of a port
  // this program has open (Windows: not there).
  bool Probe(int n) override;
  // The held port: its handle, opened again when it has failed (the device went away and may be
  // back); busy while a link has it. Every other port: opened by the inner platform.
  std::unique_ptr<SerialPort> Open(int n, std::error_code& ec) override;
  std::string DevicePath(int n) const override { return inner_.DevicePath(n); }

  // Opens port n and holds it from now on, letting go of a port held before; false, holding
  // nothing, with the system's reason in ec when it cannot be opened.
  bool Hold(int n, std::error_code& ec);
  // Closes the held port.
  void Release();
  // The held port's number; 0: none.
  int Held() const { return held_; }
  // Whether the held port's handle still works, found out by a wait for input that does not wait:
  // a port whose device has been pulled says so at once (POSIX: hung up; Windows: the handle
  // fails), where a request would wait out its time-outs first. False when none is held.
  bool HeldPortWorks();

 private:
  class LentPort;
  struct Handle {
    std::unique_ptr<SerialPort> port;
    bool lent = false;    // a link has it open
    bool failed = false;  // a read, write or wait failed: the device has gone
  };

  SerialPlatform& inner_;
  int held_ = 0;
  // Shared with the port lent out, so that a release while a link has it open leaves that
  // link a handle that still works until it closes it.
  std::shared_ptr<Handle> handle_;
};

}  // namespace qv::platform
