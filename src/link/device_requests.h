#pragma once

#include <cstdint>

namespace qv {

// What a job and the device commands use of the link: the requests they send and the reply fields
// they read, and the opening and closing of the port around a job. The engine TKV_RS implements
// it; the port manager's scan, ini settings and chooser are not part of it.
class DeviceRequests {
 public:
  // Opens the current port (again: an open port is closed first) or closes it.
  virtual void SetActive(bool active) = 0;
  virtual void SetBaudRate(uint32_t rate) = 0;
  // The time the next exchanges wait for the first byte of a reply, in milliseconds.
  virtual void SetReplyTimeout(uint16_t ms) = 0;

  // A request: its header, then its payload fields, then the exchange (three tries); a failure
  // raises Exception with the link's text.
  virtual void StartRequest(uint8_t address, uint8_t command) = 0;
  virtual void PutByte(uint8_t value) = 0;
  virtual void PutWord(uint16_t value) = 0;
  virtual void PutDWord(uint32_t value) = 0;
  virtual void Transact() = 0;
  // A request without payload, header and exchange in one.
  virtual void Request(uint8_t address, uint8_t command) = 0;

  // The reply's fields, in order.
  virtual uint8_t GetByte() = 0;
  virtual uint16_t GetWord() = 0;
  // Payload bytes of the last reply not yet read.
  virtual int UnreadPayload() const = 0;

 protected:
  ~DeviceRequests() = default;
};

}  // namespace qv
