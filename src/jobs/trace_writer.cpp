/*
 * Turns the link's observer calls and the front end's start, stage, message and end calls into
 * timestamped trace lines, each handed to the output file as soon as it is formed. The wire events
 * of one attempt share state: FrameSent or WriteFailed keep the request, BytesReceived gathers the
 * reply and the time of its first byte, and PortFailed holds the port's error. Answered or
 * AttemptFailed then flush that state through EndAttempt. AttemptStarted must open each attempt,
 * because it clears what the previous attempt left behind.
 */
#include "jobs/trace_writer.h"

#include "platform/error_text.h"

namespace qv {

using trace::EventKind;
using trace::kCommandByte;

// The version line is written before the writer exists, so every trace that Create returns begins
// with it. When that write fails, the file is dropped and ec keeps the write's error.
std::unique_ptr<TraceWriter> TraceWriter::Create(const std::filesystem::path& path,
                                                 std::error_code& ec, platform::CreateMode mode) {
  auto file = platform::CreateOutputFile(path, mode, ec);
  if (!file) return nullptr;
  ec = file->Write(std::string(trace::kVersionLine) + '\n');
  if (ec) return nullptr;
  return std::unique_ptr<TraceWriter>(new TraceWriter(std::move(file)));
}

TraceWriter::TraceWriter(std::unique_ptr<platform::OutputFile> file)
    : file_(std::move(file)), start_(std::chrono::steady_clock::now()) {}

// Time since construction in tenths of a millisecond, truncated: 12,345 µs elapsed gives 123.
int64_t TraceWriter::NowTenths() const {
  auto elapsed = std::chrono::steady_clock::now() - start_;
  return std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() / 100;
}

void TraceWriter::Write(const trace::Event& event) {
  // One write per line, handed to the system at once. A line that cannot be written is lost
  // with it: the observer never raises inside an exchange.
  (void)file_->Write(trace::FormatLine(event) + '\n');
}

void TraceWriter::Write(EventKind kind, std::string text, int64_t number) {
  trace::Event event;
  event.tenths = NowTenths();
  event.kind = kind;
  event.text = std::move(text);
  event.number = number;
  Write(event);
}

void TraceWriter::Start(const std::string& what) {
  Write(EventKind::kStart, what);
}

void TraceWriter::Stage(const std::string& label) {
  Write(EventKind::kStage, label);
}

void TraceWriter::Message(EventKind kind, const std::string& text) {
  Write(kind, text);
}

void TraceWriter::End(int exit_status) {
  Write(EventKind::kEnd, {}, exit_status);
}

void TraceWriter::PortOpened(int n, const std::string& path, std::error_code ec) {
  if (ec) {
    Write(EventKind::kOpenFailed, path + ": " + platform::ErrorText(ec), n);
  } else {
    Write(EventKind::kOpen, path, n);
  }
}

void TraceWriter::PortClosed(int n) {
  Write(EventKind::kClose, {}, n);
}

void TraceWriter::Purged(bool rx, bool tx) {
  Write(EventKind::kPurge, rx && tx ? "rx tx" : rx ? "rx" : "tx");
}

void TraceWriter::AttemptStarted(int attempt) {
  // Clears the previous attempt's reply, port error and write flag, so that AttemptFailed judges
  // only this attempt's bytes.
  reply_.clear();
  port_error_.clear();
  write_failed_ = false;
  if (attempt > 1) Write(EventKind::kRetry, {}, attempt);
}

void TraceWriter::FrameSent(const uint8_t* frame, size_t size) {
  request_.assign(frame, frame + size);
  trace::Event event;
  event.tenths = NowTenths();
  event.kind = EventKind::kTx;
  event.bytes = request_;
  Write(event);
}

void TraceWriter::WriteFailed(const uint8_t* frame, size_t size, std::error_code ec) {
  request_.assign(frame, frame + size);
  write_failed_ = true;
  trace::Event event;
  event.tenths = NowTenths();
  event.kind = EventKind::kWriteFailed;
  event.bytes = request_;
  event.text = platform::ErrorText(ec);
  Write(event);
}

void TraceWriter::BytesReceived(const uint8_t* bytes, size_t size) {
  // The rx line takes the time of the first chunk, not the time of the flush at the attempt's end.
  if (reply_.empty()) reply_tenths_ = NowTenths();
  reply_.insert(reply_.end(), bytes, bytes + size);
}

void TraceWriter::PortFailed(std::error_code ec) {
  // Written with the attempt's end, after the bytes that came before it.
  port_error_ = platform::ErrorText(ec);
}

void TraceWriter::EndAttempt() {
  if (!reply_.empty()) {
    trace::Event event;
    event.tenths = reply_tenths_;
    event.kind = EventKind::kRx;
    event.bytes = reply_;
    Write(event);
  }
  if (!port_error_.empty()) Write(EventKind::kPortError, port_error_);
}

void TraceWriter::Answered(const uint8_t* reply, size_t size) {
  EndAttempt();
  // The device answered with another command code: accepted, as the link always has.
  if (size > kCommandByte && request_.size() > kCommandByte &&
      reply[kCommandByte] != request_[kCommandByte]) {
    Write(EventKind::kWarn, "the reply's command byte " + trace::ByteText(reply[kCommandByte]) +
                                " differs from the request's " +
                                trace::ByteText(request_[kCommandByte]));
  }
  // Cleared only after the check, because EndAttempt writes the reply and the port error but
  // leaves both in place.
  reply_.clear();
  port_error_.clear();
}

void TraceWriter::AttemptFailed(const std::string& text) {
  EndAttempt();
  if (reply_.empty()) {
    // A request that never left had no reply to wait for: its write-failed line says it all.
    if (!write_failed_) Write(EventKind::kTimeout, "reply");
  } else if (reply_[0] >= device::frame::kMinLength && reply_.size() < reply_[0]) {
    Write(EventKind::kTimeout, "byte");
  }
  Write(EventKind::kFail, text);
  reply_.clear();
  port_error_.clear();
}

void TraceWriter::RetryPause(int64_t ms) {
  Write(EventKind::kPause, {}, ms);
}

}  // namespace qv
