#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <system_error>
#include <vector>

namespace qv {

// What the link does on the wire, told as it happens: ports opened and closed, purges, frames
// sent, reply bytes as they arrive, and how each attempt of an exchange ended. The engine
// (TKV_RS) and the port manager (TKV_RS_Base) call it at those points; a wire trace and a
// command's result summary are observers. Every call returns quickly and never raises: it runs
// inside the exchange, on the path of every request.
class LinkObserver {
 public:
  virtual ~LinkObserver() = default;

  // Port n was opened at `path` (ec clear) or could not be (ec set).
  virtual void PortOpened(int /*n*/, const std::string& /*path*/, std::error_code /*ec*/) {}
  virtual void PortClosed(int /*n*/) {}
  // The port's queues were discarded: the receive queue, the transmit queue or both.
  virtual void Purged(bool /*rx*/, bool /*tx*/) {}
  // Attempt 1, 2 or 3 of an exchange begins.
  virtual void AttemptStarted(int /*attempt*/) {}
  // The sealed request went to the port.
  virtual void FrameSent(const uint8_t* /*frame*/, size_t /*size*/) {}
  // The sealed request could not be written: the write failed, or the driver still held it when
  // the reply's time was over and it was cancelled. ec is the system's reason.
  virtual void WriteFailed(const uint8_t* /*frame*/, size_t /*size*/, std::error_code /*ec*/) {}
  // Reply bytes came off the port (one read's worth; a reply usually takes more than one).
  virtual void BytesReceived(const uint8_t* /*bytes*/, size_t /*size*/) {}
  // A read failed: the port has gone (device pulled). From now on it is a silent device.
  virtual void PortFailed(std::error_code /*ec*/) {}
  // The attempt got a valid reply: the whole frame, length byte first.
  virtual void Answered(const uint8_t* /*reply*/, size_t /*size*/) {}
  // The attempt failed with the link's text.
  virtual void AttemptFailed(const std::string& /*text*/) {}
  // The engine pauses this long before the next attempt.
  virtual void RetryPause(int64_t /*ms*/) {}
};

// The observer a link has when nobody listens: every call does nothing.
inline LinkObserver& NullLinkObserver() {
  static LinkObserver none;
  return none;
}

// Tells every observer in the list, in order; for a command that both traces the wire and
// collects its result.
class LinkObserverList final : public LinkObserver {
 public:
  LinkObserverList(std::initializer_list<LinkObserver*> observers) {
    for (LinkObserver* o : observers)
      if (o) observers_.push_back(o);
  }

  void PortOpened(int n, const std::string& path, std::error_code ec) override {
    for (auto* o : observers_)
      o->PortOpened(n, path, ec);
  }
  void PortClosed(int n) override {
    for (auto* o : observers_)
      o->PortClosed(n);
  }
  void Purged(bool rx, bool tx) override {
    for (auto* o : observers_)
      o->Purged(rx, tx);
  }
  void AttemptStarted(int attempt) override {
    for (auto* o : observers_)
      o->AttemptStarted(attempt);
  }
  void FrameSent(const uint8_t* frame, size_t size) override {
    for (auto* o : observers_)
      o->FrameSent(frame, size);
  }
  void WriteFailed(const uint8_t* frame, size_t size, std::error_code ec) override {
    for (auto* o : observers_)
      o->WriteFailed(frame, size, ec);
  }
  void BytesReceived(const uint8_t* bytes, size_t size) override {
    for (auto* o : observers_)
      o->BytesReceived(bytes, size);
  }
  void PortFailed(std::error_code ec) override {
    for (auto* o : observers_)
      o->PortFailed(ec);
  }
  void Answered(const uint8_t* reply, size_t size) override {
    for (auto* o : observers_)
      o->Answered(reply, size);
  }
  void AttemptFailed(const std::string& text) override {
    for (auto* o : observers_)
      o->AttemptFailed(text);
  }
  void RetryPause(int64_t ms) override {
    for (auto* o : observers_)
      o->RetryPause(ms);
  }

 private:
  std::vector<LinkObserver*> observers_;
};

}  // namespace qv
