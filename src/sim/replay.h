#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link/trace_format.h"

namespace qv::sim {

// What the device did after one recorded request: the bytes the tool received in that attempt
// (none: silence; fewer than the frame announces: a truncated reply; a bad checksum: a corrupt
// one) and how long after the request the first of them came.
struct RecordedReply {
  std::vector<uint8_t> bytes;
  int64_t delay_ms = 0;
};

// The replies of a wire trace by their request, so that a simulated device can answer each
// request as the device in the trace did. Requests with the same bytes get their recorded
// replies in the order they were recorded.
class ReplayScript {
 public:
  ReplayScript() = default;
  explicit ReplayScript(const trace::Trace& trace);

  // The next recorded reply to this request frame; nothing when the trace holds no such request,
  // or none that has not been answered yet.
  std::optional<RecordedReply> Next(const uint8_t* frame, size_t size);
  // Recorded requests not yet answered.
  size_t Remaining() const;

  // Where a trace that stops before its end line stops: the last whole line, and whether a line
  // after it was only partly written (and so dropped). Nothing for a whole trace.
  struct CutOff {
    size_t last_line = 0;
    bool partial_line_dropped = false;
  };
  const std::optional<CutOff>& CutOffAt() const { return cut_off_; }

 private:
  std::map<std::vector<uint8_t>, std::deque<RecordedReply>> replies_;
  std::optional<CutOff> cut_off_;
};

// Reads a trace file for a replay. On failure returns false with the reason, naming the line
// ("line 12: the time goes back"); nothing of a refused trace is used. A trace cut off by a kill
// or a crash is taken up to where it stops (CutOffAt says where).
bool LoadReplayScript(const std::string& path, ReplayScript& script, std::string& error);

// What the simulator says about a cut-off trace on stderr: where it stops and that the replay
// goes up to there.
std::string CutOffNotice(const std::string& path, const ReplayScript::CutOff& cut_off);

}  // namespace qv::sim
