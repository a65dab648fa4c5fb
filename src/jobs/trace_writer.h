#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "link/link_observer.h"
#include "link/trace_format.h"
#include "platform/output_file.h"

namespace qv {

// The wire trace (docs/trace.md) of the CLI's --trace and of the desktop programs' TraceFolder:
// one line per event, each handed to the operating system as it happens, so that Ctrl-C or a
// crash keeps everything before it. It observes the link for the wire events; the front end
// tells it the program's start and end, the progress dialog's stages and the messages shown.
// Written once here for both front ends, beside the jobs whose stages and messages it records;
// the format itself is the link's (trace_format.h).
//
// The reply bytes of one attempt are gathered and written as one rx line when the attempt ends,
// stamped with the time of their first byte, so a replay can keep the device's delay.
class TraceWriter final : public LinkObserver {
 public:
  // Creates the file (kReplace empties one that exists; kNew fails when there is one) and writes
  // the version line; null with ec set when it cannot.
  static std::unique_ptr<TraceWriter> Create(
      const std::filesystem::path& path, std::error_code& ec,
      platform::CreateMode mode = platform::CreateMode::kReplace);

  void Start(const std::string& what);
  void Stage(const std::string& label);
  void Message(trace::EventKind kind, const std::string& text);
  void End(int exit_status);

  void PortOpened(int n, const std::string& path, std::error_code ec) override;
  void PortClosed(int n) override;
  void Purged(bool rx, bool tx) override;
  void AttemptStarted(int attempt) override;
  void FrameSent(const uint8_t* frame, size_t size) override;
  void WriteFailed(const uint8_t* frame, size_t size, std::error_code ec) override;
  void BytesReceived(const uint8_t* bytes, size_t size) override;
  void PortFailed(std::error_code ec) override;
  void Answered(const uint8_t* reply, size_t size) override;
  void AttemptFailed(const std::string& text) override;
  void RetryPause(int64_t ms) override;

 private:
  explicit TraceWriter(std::unique_ptr<platform::OutputFile> file);

  int64_t NowTenths() const;
  void Write(const trace::Event& event);
  void Write(trace::EventKind kind, std::string text = {}, int64_t number = 0);
  // Writes the attempt's reply bytes and its port failure, if any, and forgets them.
  void EndAttempt();

  std::unique_ptr<platform::OutputFile> file_;
  std::chrono::steady_clock::time_point start_;
  std::vector<uint8_t> request_;
  std::vector<uint8_t> reply_;
  int64_t reply_tenths_ = 0;
  std::string port_error_;
  // The attempt's request never reached the port: no reply was waited for.
  bool write_failed_ = false;
};

}  // namespace qv
