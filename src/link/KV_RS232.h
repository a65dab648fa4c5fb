#pragma once

#include <cstdint>

#include "link/KV_RS_Base.h"
#include "link/device_requests.h"
#include "platform/clock.h"
#include "platform/message_pump.h"

namespace qv {

// The request/reply engine: builds the frame header, seals the request, sends it, waits for the
// reply under two time-outs, validates it and tries up to three times. Every failure is raised as
// Exception with one of the link's texts (link_texts.h).
//
// Waiting is event-driven: the engine blocks on the port's readability (poll on POSIX, an
// overlapped wait on Win32) instead of sleeping between reads, so a reply byte is taken the
// moment it arrives, while the message pump still runs during every wait. A failure that comes
// from the port itself (it could not be opened, or a read failed) carries the system's error
// code beside the link's text.
//
// The jobs see it as DeviceRequests: the requests alone, without the port manager around them.
class TKV_RS : public TKV_RS_Base, public DeviceRequests {
 public:
  static constexpr int kAttempts = 3;
  static constexpr int64_t kRetryPauseMs = 50;
  // The longest sleep of a wait on a port that is closed or has failed while there are windows:
  // their messages are processed at least this often.
  static constexpr int64_t kIdleSliceMs = platform::kWaitSliceMs;

  TKV_RS(platform::SerialPlatform& platform, Messages& messages, platform::Clock& clock,
         platform::MessagePump& pump);

  void StartRequest(uint8_t address, uint8_t command) override;
  void Transact() override;
  void Request(uint8_t address, uint8_t command) override;

  // DeviceRequests, by the operations of the chain below.
  void SetActive(bool active) override { TKV_RS_Base::SetActive(active); }
  void SetBaudRate(uint32_t rate) override { TKV_RS_Base::SetBaudRate(rate); }
  void SetReplyTimeout(uint16_t ms) override { ReplyTimeout = ms; }
  void PutByte(uint8_t value) override { TKVBaseInterface::PutByte(value); }
  void PutWord(uint16_t value) override { TKVBaseInterface::PutWord(value); }
  void PutDWord(uint32_t value) override { TKVBaseInterface::PutDWord(value); }
  uint8_t GetByte() override { return TKVBaseInterface::GetByte(); }
  uint16_t GetWord() override { return TKVBaseInterface::GetWord(); }
  int UnreadPayload() const override { return TKVBaseInterface::UnreadPayload(); }

  virtual void ReceiveReply();
  virtual void SendFrame();
  virtual void Exchange();

  // Milliseconds allowed for sending the request: 9600 / BaudRate × TxLength, rounded half to
  // even (2 ms for 5 bytes at 19200 baud, 38 ms for 38 bytes at 9600).
  int64_t TransmissionAllowance() const;

  platform::Clock& Clock() { return clock_; }
  void SetMessagePump(platform::MessagePump& pump) { pump_ = &pump; }

  uint16_t ByteTimeout = 200;
  uint16_t ReplyTimeout = 1000;

 private:
  enum class WriteOutcome {
    kWritten,  // every byte went to the driver
    kFailed,   // the write failed at once
    kGivenUp,  // the write was still pending when the time was over, and was cancelled
  };
  // Writes the frame, waiting for a write that the driver holds until the reply's time
  // (ReplyTimeout and the transmission allowance) has run out; ec says why when it was not
  // written.
  WriteOutcome WriteFrame(const uint8_t* frame, size_t count, std::error_code& ec);
  // How long one wait may block before the messages are processed again: as long as the message
  // pump allows; 0 when it sets no limit.
  int64_t PumpSliceMs() const;
  // The moment a wait of `ms` milliseconds from now has run out: the time counts as run out once
  // it is later than the last millisecond allowed, so the moment is the millisecond after it.
  platform::Deadline RunsOutAfter(int64_t ms);
  // Reads up to `want` bytes to dst, waiting until at least one has come or the deadline has
  // come; returns how many came (0: the deadline passed). With wait_first the port is not read
  // before the first wait (right after a send nothing can have come yet).
  size_t ReadWithin(uint8_t* dst, size_t want, const platform::Deadline& deadline, bool wait_first);
  // Blocks until input may be there or until the deadline, whichever is first; a closed or
  // failed port is only slept on, kIdleSliceMs at a time. Returns whether the port said input
  // was there.
  bool WaitForInput(const platform::Deadline& deadline, bool port_failed);

  platform::Clock& clock_;
  platform::MessagePump* pump_;
};

}  // namespace qv
