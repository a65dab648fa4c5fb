#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "link/protocol.h"

namespace qv::trace {

// The wire trace's text form (docs/trace.md): a version line, then one line per event,
//   <time> <event> [fields]
// with the time since the start in milliseconds to 0.1 ms ("12.3"). Written by the CLI's
// --trace, read by the simulator's --replay. Both go through this file, so the format is
// written down once.

inline constexpr std::string_view kVersionLine = "quorvane-trace 1";
// The frame byte that the command field of a tx or rx line repeats: length, address, the header
// word, then the command.
inline constexpr size_t kCommandByte = device::frame::kCommandAt;

// Every kind has one row in the table of forms in trace_format.cpp, which says how its fields
// are written and read.
enum class EventKind {
  kStart,        // start TEXT            the program and its command
  kOpen,         // open COMn PATH        the port was opened
  kOpenFailed,   // open-failed COMn TEXT the port could not be opened: its path and the reason
  kClose,        // close COMn
  kPurge,        // purge rx tx | purge rx  the port's queues were discarded
  kTx,           // tx CC N HH ...        a request frame: command byte, length, the bytes
  kWriteFailed,  // write-failed CC N HH ... TEXT  a request that could not be written, and why
  kRx,           // rx CC N HH ...        the reply bytes one attempt received (CC "--" below 5)
  kTimeout,      // timeout reply | timeout byte  the first byte, or a later one, did not come
  kPortError,    // port-error TEXT       a read failed: the port has gone
  kFail,         // fail TEXT             the attempt failed with the link's text
  kWarn,         // warn TEXT             accepted, but worth a look (a reply to another command)
  kPause,        // pause MS              the pause before the next attempt
  kRetry,        // retry N               attempt N (2 or 3) begins
  kStage,        // stage [TEXT]          the progress dialog's label (empty: cleared)
  kError,        // error TEXT            a failure message shown to the user
  kInfo,         // info TEXT             a success message shown to the user
  kEnd,          // end STATUS            the program's exit status; the last line
};

// The word that names the kind on a line.
std::string_view KindName(EventKind kind);

struct Event {
  int64_t tenths = 0;  // time since the start in 0.1 ms
  EventKind kind = EventKind::kStart;
  // start, open (the path), open-failed, purge ("rx tx" or "rx"), timeout, port-error, fail,
  // warn, stage, error, info, write-failed (the reason).
  std::string text;
  std::vector<uint8_t> bytes;  // tx, rx, write-failed
  int64_t number = 0;          // open, open-failed and close: n of COMn; pause, retry, end
};

// A byte as the trace writes it: two upper-case hex digits.
std::string ByteText(uint8_t value);

// One line, without its line end. Control characters in a text become blanks, so that every
// event stays on its line.
std::string FormatLine(const Event& event);

// A whole trace, checked line by line; all of it or nothing.
struct Trace {
  std::vector<Event> events;
  // A trace that stops before its end line, as one of a program that was killed or crashed
  // does, holds the events of its whole lines: `cut_off` is set, `lines` counts the whole lines
  // read (the version line among them), and a last line that was only partly written (it has no
  // line end) is dropped, which `partial_line_dropped` says.
  bool cut_off = false;
  bool partial_line_dropped = false;
  size_t lines = 0;
};
struct ParseError {
  size_t line = 0;  // 1-based
  std::string reason;
};
using ParseResult = std::variant<Trace, ParseError>;

// Reads a trace. Refuses, with the line and the reason, a text that is not in the format: a
// missing or other version line, an unknown event, a bad time or one earlier than the line
// before, fields that do not fit their event (a length that differs from the bytes given, a
// command byte that differs from byte 4), a reply with no request before it, a line after the end
// line. A trace that stops early is read up to where it stops (see Trace::cut_off).
ParseResult ParseTrace(std::string_view text);

}  // namespace qv::trace
