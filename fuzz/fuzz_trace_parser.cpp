// A wire trace from the field, as quorvane-devsim --replay reads it: any bytes. The parser takes
// a trace whole (or up to where it stops, when it has no end line) or refuses it with a line
// number inside the text; a trace it takes, written out again line by line, reads back to the
// same lines, and the replay can be built from it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz_check.h"
#include "link/trace_format.h"
#include "sim/replay.h"

namespace {

// The trace written out again: the version line, then every event formatted.
std::string Rewritten(const qv::trace::Trace& trace) {
  std::string text = std::string(qv::trace::kVersionLine) + "\n";
  for (const auto& event : trace.events)
    text += qv::trace::FormatLine(event) + "\n";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  qv::trace::ParseResult parsed = qv::trace::ParseTrace(text);
  if (const auto* error = std::get_if<qv::trace::ParseError>(&parsed)) {
    size_t lines = 1;
    for (char c : text)
      lines += c == '\n';
    QV_FUZZ_CHECK(error->line >= 1 && error->line <= lines);
    QV_FUZZ_CHECK(!error->reason.empty());
    return 0;
  }
  const auto& trace = std::get<qv::trace::Trace>(parsed);
  bool ended = !trace.events.empty() && trace.events.back().kind == qv::trace::EventKind::kEnd;
  QV_FUZZ_CHECK(trace.cut_off != ended);
  QV_FUZZ_CHECK(trace.lines >= 1 && trace.lines >= trace.events.size() + 1);

  // Writing a text blanks its control characters, so the second writing equals the first.
  std::string once = Rewritten(trace);
  qv::trace::ParseResult again = qv::trace::ParseTrace(once);
  QV_FUZZ_CHECK(std::holds_alternative<qv::trace::Trace>(again));
  QV_FUZZ_CHECK(Rewritten(std::get<qv::trace::Trace>(again)) == once);

  qv::sim::ReplayScript script(trace);
  size_t requests = 0;
  for (const auto& event : trace.events)
    requests += event.kind == qv::trace::EventKind::kTx;
  // A cut-off trace's last request has no recorded outcome when nothing follows it.
  if (trace.cut_off && !trace.events.empty() &&
      trace.events.back().kind == qv::trace::EventKind::kTx) {
    --requests;
  }
  QV_FUZZ_CHECK(script.Remaining() == requests);
  QV_FUZZ_CHECK(script.CutOffAt().has_value() == trace.cut_off);
  return 0;
}
