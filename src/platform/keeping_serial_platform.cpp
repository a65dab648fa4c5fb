/*
 * Wraps an inner serial platform so that one port number, kept_, stays open in a shared Handle
 * between the links that use it. Keep opens that port, and Open lends it out as a LentPort, which
 * flags the handle lent while it lives and failed when a call reports an error. Release drops the
 * platform's share. Probe, Open and KeptPortWorks read those flags, and Open reopens a failed port
 * through the inner platform.
 */
#include "platform/keeping_serial_platform.h"

namespace qv::platform {

// The kept port as a link sees it: every call goes to the kept handle, a failure marks the
// handle failed, and closing it hands the handle back.
class KeepingSerialPlatform::LentPort final : public SerialPort {
 public:
  explicit LentPort(std::shared_ptr<Handle> handle) : handle_(std::move(handle)) {
    // Marking the handle lent makes a second Open of the kept number report busy, and stops
    // Release from closing the port under this link.
    handle_->lent = true;
  }
  // Clearing the flag hands the port back; after a Release this object holds the last share of the
  // handle, so the port closes with it.
  ~LentPort() override { handle_->lent = false; }

  void SetQueueSizes(uint32_t rx_bytes, uint32_t tx_bytes) override {
    Port().SetQueueSizes(rx_bytes, tx_bytes);
  }
  std::error_code GetLineSettings(LineSettings& settings) override {
    return Kept(Port().GetLineSettings(settings));
  }
  std::error_code SetLineSettings(const LineSettings& settings) override {
    return Kept(Port().SetLineSettings(settings));
  }
  void SetImmediateTimeouts() override { Port().SetImmediateTimeouts(); }
  void SetDTR() override { Port().SetDTR(); }
  void Purge(bool rx, bool tx) override { Port().Purge(rx, tx); }
  size_t Read(uint8_t* buffer, size_t max, std::error_code& ec) override {
    size_t n = Port().Read(buffer, max, ec);
    Kept(ec);
    return n;
  }
  WriteResult StartWrite(const uint8_t* data, size_t size, std::error_code& ec) override {
    return Kept(Port().StartWrite(data, size, ec));
  }
  WriteResult WaitWritten(int64_t timeout_ms, std::error_code& ec) override {
    return Kept(Port().WaitWritten(timeout_ms, ec));
  }
  std::error_code CancelWrite() override { return Port().CancelWrite(); }
  WaitResult WaitReadable(int64_t timeout_ms) override {
    WaitResult result = Port().WaitReadable(timeout_ms);
    if (result == WaitResult::kFailed) handle_->failed = true;
    return result;
  }

 private:
  SerialPort& Port() { return *handle_->port; }
  std::error_code Kept(std::error_code ec) {
    if (ec) handle_->failed = true;
    return ec;
  }
  WriteResult Kept(WriteResult result) {
    if (result == WriteResult::kFailed) handle_->failed = true;
    return result;
  }

  std::shared_ptr<Handle> handle_;
};

KeepingSerialPlatform::~KeepingSerialPlatform() = default;

bool KeepingSerialPlatform::Probe(int n) {
  if (n == kept_ && handle_->port && !handle_->failed) return true;
  return inner_.Probe(n);
}

std::unique_ptr<SerialPort> KeepingSerialPlatform::Open(int n, std::error_code& ec) {
  if (n != kept_) return inner_.Open(n, ec);
  if (handle_->lent) {
    ec = std::make_error_code(std::errc::device_or_resource_busy);
    return nullptr;
  }
  if (!handle_->port || handle_->failed) {
    // The device went away with the handle; what is at the port now is opened afresh.
    handle_->port.reset();
    handle_->failed = false;
    handle_->port = inner_.Open(n, ec);
    // ec carries the inner platform's reason; the handle stays with no port and not failed, so the
    // next Open tries to open it again.
    if (!handle_->port) return nullptr;
  }
  ec.clear();
  return std::make_unique<LentPort>(handle_);
}

bool KeepingSerialPlatform::Keep(int n, std::error_code& ec) {
  // Releasing first means a failed open leaves nothing kept: kept_ is 0 and the old handle is
  // gone.
  Release();
  auto handle = std::make_shared<Handle>();
  handle->port = inner_.Open(n, ec);
  if (!handle->port) return false;
  handle_ = std::move(handle);
  kept_ = n;
  return true;
}

bool KeepingSerialPlatform::KeptPortWorks() {
  // kept_ is tested first because handle_ is null before any Keep and after Release.
  if (!kept_ || !handle_->port || handle_->failed) return false;
  // A lent port is reported working without a wait; failures of the link's own calls reach the
  // flag through LentPort.
  if (handle_->lent) return true;
  if (handle_->port->WaitReadable(0) == WaitResult::kFailed) handle_->failed = true;
  return !handle_->failed;
}

void KeepingSerialPlatform::Release() {
  kept_ = 0;
  if (!handle_) return;
  // A link that still has the port keeps its handle until it closes it.
  if (!handle_->lent) handle_->port.reset();
  handle_.reset();
}

}  // namespace qv::platform
