#include "sim/replay.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <variant>

namespace qv::sim {

using trace::EventKind;

ReplayScript::ReplayScript(const trace::Trace& trace) {
  const trace::Event* request = nullptr;
  // A request's reply is the rx line after it, if any, before the next request.
  auto close_request = [&](const trace::Event* reply) {
    if (!request) return;
    RecordedReply recorded;
    if (reply) {
      recorded.bytes = reply->bytes;
      recorded.delay_ms = (reply->tenths - request->tenths + 5) / 10;
    }
    replies_[request->bytes].push_back(std::move(recorded));
    request = nullptr;
  };
  for (const trace::Event& event : trace.events) {
    if (event.kind == EventKind::kTx) {
      close_request(nullptr);
      request = &event;
    } else if (event.kind == EventKind::kRx) {
      close_request(&event);
    }
  }
  close_request(nullptr);
}

std::optional<RecordedReply> ReplayScript::Next(const uint8_t* frame, size_t size) {
  auto it = replies_.find(std::vector<uint8_t>(frame, frame + size));
  if (it == replies_.end() || it->second.empty()) return std::nullopt;
  RecordedReply reply = std::move(it->second.front());
  it->second.pop_front();
  return reply;
}

size_t ReplayScript::Remaining() const {
  size_t n = 0;
  for (const auto& [request, replies] : replies_)
    n += replies.size();
  return n;
}

bool LoadReplayScript(const std::string& path, ReplayScript& script, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::strerror(errno);
    return false;
  }
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  trace::ParseResult parsed = trace::ParseTrace(text);
  if (const auto* bad = std::get_if<trace::ParseError>(&parsed)) {
    error = "line " + std::to_string(bad->line) + ": " + bad->reason;
    return false;
  }
  script = ReplayScript(std::get<trace::Trace>(parsed));
  return true;
}

}  // namespace qv::sim
