/*
 * Simulates COM ports on a virtual clock for tests. FakeSerialPlatform opens a FakeSerialPort onto
 * a port's FakeLine. Reads take the queued bytes whose arrival time has come. Writes reach the
 * line's peer through HostWrite, either at once or, when the line stalls writes, only once
 * WaitWritten moves the clock to the stall's end. Waits never block but advance the shared
 * VirtualClock to the event or the time-out, so every time a test checks comes from these advances
 * and from sleeps.
 */
#include "platform/fake/fake_serial.h"

#include <algorithm>

namespace qv::platform::fake {
namespace {

class FakeSerialPort final : public SerialPort {
 public:
  // Open refuses a line that is_open, so only one port at a time counts as open on a line.
  explicit FakeSerialPort(FakeLine& line) : line_(line) {
    line_.opens++;
    line_.is_open = true;
  }
  ~FakeSerialPort() override {
    line_.closes++;
    line_.is_open = false;
  }

  void SetQueueSizes(uint32_t rx, uint32_t tx) override {
    line_.rx_queue = rx;
    line_.tx_queue = tx;
  }
  std::error_code GetLineSettings(LineSettings& settings) override {
    if (line_.failed) return std::make_error_code(std::errc::io_error);
    settings = line_.settings;
    return {};
  }
  std::error_code SetLineSettings(const LineSettings& settings) override {
    if (line_.failed) return std::make_error_code(std::errc::io_error);
    line_.settings = settings;
    // The driver's rate wins, so a later GetLineSettings shows the rate the driver took, not the
    // one asked for.
    if (line_.driver_baud) line_.settings.baud_rate = *line_.driver_baud;
    return {};
  }
  void SetImmediateTimeouts() override { line_.immediate_timeouts = true; }
  void SetDTR() override { line_.dtr_raised++; }
  void Purge(bool rx, bool tx) override {
    if (rx) {
      line_.rx_purges++;
      // Only bytes that have already arrived are dropped; bytes scheduled for later still come.
      line_.DropArrived();
    }
    if (tx) line_.tx_purges++;
  }
  size_t Read(uint8_t* buffer, size_t max, std::error_code& ec) override {
    if (line_.failed) {
      ec = std::make_error_code(std::errc::io_error);
      return 0;
    }
    return line_.TakeArrived(buffer, max);
  }
  WriteResult StartWrite(const uint8_t* data, size_t size, std::error_code& ec) override {
    if (line_.failed) {
      ec = std::make_error_code(std::errc::io_error);
      return WriteResult::kFailed;
    }
    if (line_.write_stall_ms == 0) {
      line_.HostWrite(data, size);
      return WriteResult::kDone;
    }
    line_.stalled_writes++;
    // One pending write at a time: a second stalled write replaces the bytes of the first.
    pending_.assign(data, data + size);
    pending_since_ = line_.Clock().NowMs();
    return WriteResult::kPending;
  }
  WriteResult WaitWritten(int64_t timeout_ms, std::error_code&) override {
    VirtualClock& clock = line_.Clock();
    line_.write_waits.push_back(clock.NowMs());
    // Example: a write stalled 30 ms from 90 and waited on at 100 for 50 ms gives limit 150 and
    // done_at 120, so the clock goes to 120 and the bytes are delivered; with 10 ms the limit is
    // 110, the clock goes there, and the write stays pending.
    int64_t limit = clock.NowMs() + std::max<int64_t>(timeout_ms, 0);
    int64_t done_at = pending_since_ + line_.write_stall_ms;
    if (line_.write_stall_ms == FakeLine::kNever || done_at > limit) {
      clock.AdvanceTo(limit);
      return WriteResult::kPending;
    }
    clock.AdvanceTo(done_at);
    line_.HostWrite(pending_.data(), pending_.size());
    return WriteResult::kDone;
  }
  std::error_code CancelWrite() override {
    line_.cancelled_writes++;
    return std::make_error_code(std::errc::timed_out);
  }
  WaitResult WaitReadable(int64_t timeout_ms) override {
    if (line_.failed) return WaitResult::kFailed;
    VirtualClock& clock = line_.Clock();
    auto next = line_.NextArrival();
    int64_t now = clock.NowMs();
    // A byte that is already due makes the port readable without moving the clock.
    if (next && *next <= now) return WaitResult::kReadable;
    int64_t limit = now + std::max<int64_t>(timeout_ms, 0);
    if (next && *next <= limit) {
      clock.AdvanceTo(*next);
      return WaitResult::kReadable;
    }
    clock.AdvanceTo(limit);
    return WaitResult::kTimeout;
  }

 private:
  FakeLine& line_;
  std::vector<uint8_t> pending_;  // a stalled write's bytes, which reach the peer when it ends
  int64_t pending_since_ = 0;
};

}  // namespace

void FakeLine::Deliver(int64_t at_ms, const uint8_t* data, size_t size) {
  // Keep the queue ordered by arrival time; bytes of one time keep their order.
  for (size_t i = 0; i < size; ++i) {
    // Example: two bytes at 5 given to a queue timed 5,10 go after the first 5 and before the 10.
    auto pos = std::upper_bound(queue_.begin(), queue_.end(), at_ms,
                                [](int64_t t, const Timed& e) { return t < e.at; });
    queue_.insert(pos, Timed{at_ms, data[i]});
  }
}

size_t FakeLine::TakeArrived(uint8_t* buffer, size_t max) {
  size_t n = 0;
  int64_t now = clock_.NowMs();
  // The queue is sorted, so the first byte still in the future ends the take.
  while (n < max && !queue_.empty() && queue_.front().at <= now) {
    buffer[n++] = queue_.front().byte;
    queue_.pop_front();
  }
  return n;
}

std::optional<int64_t> FakeLine::NextArrival() const {
  if (queue_.empty()) return std::nullopt;
  return queue_.front().at;
}

void FakeLine::DropArrived() {
  int64_t now = clock_.NowMs();
  while (!queue_.empty() && queue_.front().at <= now)
    queue_.pop_front();
}

void FakeLine::HostWrite(const uint8_t* data, size_t size) {
  writes.emplace_back(data, data + size);
  write_times.push_back(clock_.NowMs());
  // The peer gets the line, so it can Deliver its answer, timed from the write's moment, before
  // the write returns.
  if (peer_) peer_->OnHostWrite(data, size, clock_.NowMs(), *this);
}

FakeLine& FakeSerialPlatform::AddPort(int n) {
  lines_[n] = std::make_unique<FakeLine>(clock_);
  return *lines_[n];
}

bool FakeSerialPlatform::Probe(int n) {
  probes++;
  FakeLine* line = Line(n);
  if (!line || !line->present) return false;
  // With held_ports_present the probe counts a port that is held elsewhere or already open as
  // there, as POSIX does; otherwise, as on Windows, it does not.
  return held_ports_present || (!line->held_elsewhere && !line->is_open);
}

std::unique_ptr<SerialPort> FakeSerialPlatform::Open(int n, std::error_code& ec) {
  FakeLine* line = Line(n);
  if (!line || !line->present) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return nullptr;
  }
  if (line->held_elsewhere || line->is_open) {
    ec = std::make_error_code(std::errc::device_or_resource_busy);
    return nullptr;
  }
  return std::make_unique<FakeSerialPort>(*line);
}

}  // namespace qv::platform::fake
