#pragma once

#include <memory>
#include <string>
#include <system_error>

#include "platform/serial_port.h"

namespace qv::platform {

// A serial platform that keeps one port open across the opens and closes of the links that use
// it, so that no other program (nor another search of this program's) can open the port in
// between. A link opens and closes the kept port as always; it gets the kept system handle and,
// closing it, hands it back. Every other port is the inner platform's.
class KeepingSerialPlatform final : public SerialPlatform {
 public:
  explicit KeepingSerialPlatform(SerialPlatform& inner) : inner_(inner) {}
  ~KeepingSerialPlatform() override;

  // The kept port is there while its handle works, whatever the system's probe says of a port
  // this program has open (Windows: not there).
  bool Probe(int n) override;
  // The kept port: its handle, opened again when it has failed (the device went away and may be
  // back); busy while a link has it. Every other port: opened by the inner platform.
  std::unique_ptr<SerialPort> Open(int n, std::error_code& ec) override;
  std::string DevicePath(int n) const override { return inner_.DevicePath(n); }

  // Opens port n and keeps it from now on, letting go of a port kept before; false, keeping
  // nothing, with the system's reason in ec when it cannot be opened.
  bool Keep(int n, std::error_code& ec);
  // Closes the kept port.
  void Release();
  // The kept port's number; 0: none.
  int Kept() const { return kept_; }
  // Whether the kept port's handle still works, found out by a wait for input that does not wait:
  // a port whose device has been pulled says so at once (POSIX: hung up; Windows: the handle
  // fails), where a request would wait out its time-outs first. False when none is kept.
  bool KeptPortWorks();

 private:
  class LentPort;
  struct Handle {
    std::unique_ptr<SerialPort> port;
    bool lent = false;    // a link has it open
    bool failed = false;  // a read, write or wait failed: the device has gone
  };

  SerialPlatform& inner_;
  int kept_ = 0;
  // Shared with the port lent out, so that a release while a link has it open leaves that
  // link a handle that still works until it closes it.
  std::shared_ptr<Handle> handle_;
};

}  // namespace qv::platform
