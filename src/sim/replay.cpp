#include "sim/replay.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <variant>

namespace qv::sim {

using trace::EventKind;

ReplayScript::ReplayScript(const trace::Trace& trace) {
  if (trace.cut_off) cut_off_ = CutOff{trace.lines, trace.partial_line_dropped};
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
  // A request that is the last event of a cut-off trace has no recorded outcome: the program
  // stopped while it waited for the reply. It is left out rather than taken for a silence, so
  // that the replay stops at that request as the recorded program did.
  bool unanswered_at_cut = request && trace.cut_off && request == &trace.events.back();
  if (!unanswered_at_cut) close_request(nullptr);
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

std::string CutOffNotice(const std::string& path, const ReplayScript::CutOff& cut_off) {
  std::string where = std::to_string(cut_off.last_line);
  std::string notice = path + " is cut off: it has no end line";
  if (cut_off.partial_line_dropped) {
    notice += ", and its line " + std::to_string(cut_off.last_line + 1) +
              " was written only in part and is dropped";
  }
  return notice + "; replaying it up to line " + where;
}

}  // namespace qv::sim
