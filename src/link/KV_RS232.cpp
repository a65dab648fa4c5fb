#include "link/KV_RS232.h"

#include <algorithm>

#include "common/exception.h"
#include "common/rounding.h"
#include "link/link_texts.h"
#include "link/protocol.h"

namespace qv {

TKV_RS::TKV_RS(platform::SerialPlatform& platform, Messages& messages, platform::Clock& clock,
               platform::MessagePump& pump)
    : TKV_RS_Base(platform, messages), clock_(clock), pump_(&pump) {
  BaudRate = device::kBaudRate;
  DataBits = 8;
  Parity = 0;
  StopBits = 2;
  ReplyTimeout = 1000;
  ByteTimeout = 200;
  SectionName = "RS232";
}

void TKV_RS::StartRequest(uint8_t address, uint8_t command) {
  ClearFrame();
  PutByte(address);
  PutWord(device::frame::kHeaderWord);
  PutByte(command);
}

void TKV_RS::Request(uint8_t address, uint8_t command) {
  StartRequest(address, command);
  Transact();
}

void TKV_RS::Transact() {
  SealFrame();
  // Every attempt sends the same sealed bytes; only the third failure reaches the caller.
  for (int attempt = 1;; ++attempt) {
    Observer().AttemptStarted(attempt);
    try {
      Exchange();
      RxIndex = device::frame::kPayloadAt;
      Observer().Answered(&Rx(0), static_cast<size_t>(RxLength));
      return;
    } catch (const std::exception& e) {
      Observer().AttemptFailed(e.what());
      if (attempt == kAttempts) throw;
    }
    Observer().RetryPause(kRetryPauseMs);
    clock_.SleepMs(kRetryPauseMs);
  }
}

void TKV_RS::Exchange() {
  SendFrame();
  ReceiveReply();
  using namespace device::frame;
  // The address and the header word all 0.
  if (Rx(kAddressAt) == 0 && Rx(kHeaderWordAt) == 0 && Rx(kHeaderWordAt + 1) == 0) {
    throw Exception(texts::kHeaderError);
  }
  if (Rx(kCommandAt) == device::kBusyCommand) throw Exception(texts::kBusy);
}

void TKV_RS::SendFrame() {
  uint8_t length = FrameBuffer[device::frame::kLengthAt];
  size_t count = length == 0 ? device::frame::kMaxLength : length;
  if (!PortHandle) return;
  // Late bytes of an earlier attempt are dropped here, so they are never taken for this reply.
  // One call discards the receive queue, then the transmit queue.
  PortHandle->Purge(true, true);
  Observer().Purged(true, true);
  std::error_code ec;
  switch (WriteFrame(FrameBuffer.data(), count, ec)) {
    case WriteOutcome::kWritten:
      Observer().FrameSent(FrameBuffer.data(), count);
      return;
    case WriteOutcome::kFailed:
      // A write that fails shows up as a missing reply, with the system's reason.
      KeepError(ec);
      Observer().WriteFailed(FrameBuffer.data(), count, ec);
      return;
    case WriteOutcome::kGivenUp:
      // The reply's time went by while the write was pending: the attempt has failed as one
      // whose reply did not come.
      KeepError(ec);
      Observer().WriteFailed(FrameBuffer.data(), count, ec);
      throw Exception(texts::kNoLink, ec);
  }
}

TKV_RS::WriteOutcome TKV_RS::WriteFrame(const uint8_t* frame, size_t count, std::error_code& ec) {
  platform::WriteResult result = PortHandle->StartWrite(frame, count, ec);
  // A write that the driver holds (a device that has stopped draining its USB endpoint) is
  // waited for as a reply is: within the exchange's reply time-out, with the window messages
  // processed meanwhile, so the windows keep painting and Cancel is taken.
  platform::Deadline deadline = RunsOutAfter(ReplyTimeout + TransmissionAllowance());
  while (result == platform::WriteResult::kPending) {
    bool passed = deadline.Passed();
    pump_->ProcessMessages();
    if (passed) {
      ec = PortHandle->CancelWrite();
      return WriteOutcome::kGivenUp;
    }
    result = PortHandle->WaitWritten(deadline.SliceMs(PumpSliceMs()), ec);
  }
  return result == platform::WriteResult::kDone ? WriteOutcome::kWritten : WriteOutcome::kFailed;
}

int64_t TKV_RS::TransmissionAllowance() const {
  if (BaudRate == 0) return 0;
  return RoundHalfEven(9600.0 / BaudRate * TxLength);
}

platform::Deadline TKV_RS::RunsOutAfter(int64_t ms) {
  return platform::Deadline(clock_, ms + 1);
}

int64_t TKV_RS::PumpSliceMs() const {
  // A pump that sets a limit on one block gets control back at least that often.
  int64_t cap = pump_->MaxBlockMs();
  return cap >= 0 ? std::max<int64_t>(cap, 1) : 0;
}

bool TKV_RS::WaitForInput(const platform::Deadline& deadline, bool port_failed) {
  int64_t slice = PumpSliceMs();
  if (PortHandle && !port_failed) {
    platform::WaitResult result = PortHandle->WaitReadable(deadline.SliceMs(slice));
    if (result != platform::WaitResult::kFailed) return result == platform::WaitResult::kReadable;
  }
  // A closed or failed port cannot wake us: it behaves like a silent device, so sleep instead of
  // spinning on a wait that returns at once; in slices while there are windows, so that their
  // messages are processed meanwhile even when the pump sets no limit (as its waits on an open
  // port wake for them by themselves).
  if (pump_->HasWindows()) slice = slice > 0 ? std::min(slice, kIdleSliceMs) : kIdleSliceMs;
  deadline.SleepSlice(slice);
  return false;
}

size_t TKV_RS::ReadWithin(uint8_t* dst, size_t want, const platform::Deadline& deadline,
                          bool wait_first) {
  bool port_failed = false;
  bool woke_for_nothing = false;
  bool read_now = !wait_first;
  for (;; read_now = true) {
    if (PortHandle && read_now) {
      std::error_code ec;
      size_t got = PortHandle->Read(dst, want, ec);
      if (got > 0) {
        Observer().BytesReceived(dst, got);
        return got;
      }
      // A read that fails means the device has gone: from now on it is a silent device. The
      // system's reason goes with the failure that follows.
      if (ec && !port_failed) {
        port_failed = true;
        KeepError(ec);
        Observer().PortFailed(ec);
      }
    }
    // Whether the time has run out is judged before the messages are processed: what they take
    // does not count against a read that came in time.
    bool passed = deadline.Passed();
    pump_->ProcessMessages();
    if (passed) return 0;
    if (woke_for_nothing) {
      // The wait said input was there and the read found none, as on a port hung up at its far
      // end: pause a millisecond, as a polling loop would, rather than spin on the wait.
      woke_for_nothing = false;
      clock_.SleepMs(1);
      continue;
    }
    woke_for_nothing = WaitForInput(deadline, port_failed);
  }
}

void TKV_RS::ReceiveReply() {
  using device::frame::kMinLength;
  uint8_t* rx = &Rx(0);
  platform::Deadline deadline = RunsOutAfter(ReplyTimeout + TransmissionAllowance());
  // No reply is shorter than kMinLength bytes, so reading that many can never take a byte that
  // belongs behind the frame; the length byte is then judged on its own.
  int received = static_cast<int>(ReadWithin(rx, kMinLength, deadline, true));
  if (received == 0) throw Exception(texts::kNoLink, LastError());

  int n = rx[device::frame::kLengthAt];
  if (n < kMinLength) throw Exception(texts::kNoLink);

  // The rest of the frame, and not a byte more: surplus stays queued until the next purge.
  // Each later byte must come within ByteTimeout of the one before it.
  while (received < n) {
    size_t got = ReadWithin(rx + received, static_cast<size_t>(n - received),
                            RunsOutAfter(ByteTimeout), false);
    if (got == 0) throw Exception(texts::kByteTimeout, LastError());
    received += static_cast<int>(got);
  }
  if (!CheckReply()) throw Exception(texts::kChecksumError);
  RxLength = n;
}

}  // namespace qv
