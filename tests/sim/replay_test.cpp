// The wire trace's text form as the simulator reads it for a replay, and the replay itself.

#include "sim/replay.h"

#include <gtest/gtest.h>

#include <variant>

#include "link/trace_format.h"
#include "sim/sim_device.h"

namespace qv::sim {
namespace {

using trace::Event;
using trace::EventKind;

// An Identify that the device answered, as the CLI traces it.
const std::string kGoodTrace =
    "quorvane-trace 1\n"
    "0.0 start quorvane-cli identify\n"
    "0.1 open COM1 /dev/pts/3\n"
    "0.2 purge rx tx\n"
    "0.3 tx 01 6 06 F4 01 00 01 04\n"
    "12.3 rx 01 9 09 F4 01 00 01 21 05 04 D7\n"
    "12.4 close COM1\n"
    "12.5 end 0\n";

// The good trace with line `n` (1-based) replaced.
std::string WithLine(size_t n, const std::string& line) {
  // Starts from the good trace and steps past n - 1 line ends; for n = 2 that is the 17 characters
  // of "quorvane-trace 1" and its line end, so `at` lands on the start line.
  std::string text = kGoodTrace;
  size_t at = 0;
  for (size_t i = 1; i < n; ++i)
    at = text.find('\n', at) + 1;
  // Only the line's text is replaced and its line end stays, so each row's line number keeps
  // counting the good trace's lines.
  size_t end = text.find('\n', at);
  return text.replace(at, end - at, line);
}

// The text up to the first `mark`: a trace that stops there.
std::string Before(const std::string& text, const std::string& mark) {
  // When `mark` is not in the text, find gives npos and the whole text comes back, so each mark
  // used here must occur in it.
  return text.substr(0, text.find(mark));
}

// A trace cut off after a broken whole line is still refused at that line, as the row cut before
// the tx line shows: being cut off does not excuse a line that breaks the format.
TEST(ParseTrace, RefusesWhatIsNotInTheFormatWithTheLineAndTheReason) {
  struct Row {
    std::string name;
    std::string text;
    size_t line;
    std::string reason;
  };
  const std::vector<Row> rows = {
      {"empty file", "", 1, "empty"},
      {"another file", "[Ports]\nCOM1=/dev/pts/3\n", 1, "not a trace"},
      {"another version", WithLine(1, "quorvane-trace 2"), 1, "not a trace"},
      {"a version line cut off", "quorvane-tra", 1, "not a trace"},
      {"a bad line before the cut", Before(WithLine(3, "0.1 plug COM1"), "0.3 tx"), 3,
       "unknown event"},
      {"a line after the end", kGoodTrace + "13.0 close COM1\n", 9, "after the end"},
      {"a part of a line after the end", kGoodTrace + "13.0 clo", 9, "after the end"},
      {"unknown event", WithLine(3, "0.1 plug COM1"), 3, "unknown event 'plug'"},
      {"time without tenths", WithLine(2, "0 start quorvane-cli identify"), 2, "time"},
      {"time with two decimals", WithLine(2, "0.00 start quorvane-cli identify"), 2, "time"},
      {"time going back", WithLine(5, "0.1 tx 01 6 06 F4 01 00 01 04"), 5, "goes back"},
      {"length differs from the bytes", WithLine(5, "0.3 tx 01 7 06 F4 01 00 01 04"), 5,
       "the length says 7 bytes, the line has 6"},
      {"command field not byte 4", WithLine(6, "12.3 rx 02 9 09 F4 01 00 01 21 05 04 D7"), 6,
       "byte 4"},
      {"lower-case hex", WithLine(5, "0.3 tx 01 6 06 f4 01 00 01 04"), 5, "hex"},
      {"frame longer than 256", WithLine(5, "0.3 tx 01 257 06"), 5, "1 to 256"},
      {"reply without a request", WithLine(5, "0.3 purge rx tx"), 6, "no request"},
      {"port out of range", WithLine(3, "0.1 open COM100 /dev/x"), 3, "COM1..COM99"},
      {"a port by its number", WithLine(3, "0.1 open 1 /dev/x"), 3, "COM1..COM99"},
      {"a port by its device path", WithLine(7, "12.4 close \\\\.\\COM1"), 7, "COM1..COM99"},
      {"open without a path", WithLine(3, "0.1 open COM1"), 3, "path"},
      {"first attempt as a retry", WithLine(4, "0.2 retry 1"), 4, "attempt number"},
      {"bad timeout", WithLine(4, "0.2 timeout later"), 4, "'reply' or 'byte'"},
      {"fail without text", WithLine(4, "0.2 fail"), 4, "text"},
      {"end without status", WithLine(8, "12.5 end"), 8, "exit status"},
      {"empty line", WithLine(4, ""), 4, "time"},
      {"write failure without its reason", WithLine(5, "0.3 write-failed 01 6 06 F4 01 00 01 04"),
       5, "reason"},
      {"write failure short of its bytes", WithLine(5, "0.3 write-failed 01 6 06 F4 01 00"), 5,
       "the length says 6 bytes, the line has 4"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    trace::ParseResult r = trace::ParseTrace(row.text);
    // An ASSERT here returns from the whole test, so the first row that parses stops every row
    // after it.
    ASSERT_TRUE(std::holds_alternative<trace::ParseError>(r));
    const auto& error = std::get<trace::ParseError>(r);
    EXPECT_EQ(error.line, row.line) << error.reason;
    // Only a part of the reason is matched, so the parser may word the rest freely; the full
    // reason is printed when a row fails.
    EXPECT_NE(error.reason.find(row.reason), std::string::npos) << error.reason;
  }
}

TEST(ParseTrace, ReadsATraceThatStopsEarlyUpToWhereItStops) {
  struct Row {
    std::string name;
    std::string text;
    size_t events;  // read
    size_t lines;   // whole lines
    bool partial_line_dropped;
  };
  const std::vector<Row> rows = {
      {"after a whole line", Before(kGoodTrace, "12.4"), 5, 6, false},
      {"within the last line", Before(kGoodTrace, "OM1\n12.5"), 5, 6, true},
      {"within a reply's bytes", Before(kGoodTrace, "01 21"), 4, 5, true},
      {"the end line without its line end", kGoodTrace.substr(0, kGoodTrace.size() - 1), 6, 7,
       true},
      {"after the version line", "quorvane-trace 1\r\n", 0, 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    trace::ParseResult r = trace::ParseTrace(row.text);
    ASSERT_TRUE(std::holds_alternative<trace::Trace>(r)) << std::get<trace::ParseError>(r).reason;
    const auto& read = std::get<trace::Trace>(r);
    // None of these rows holds a whole end line, so each must be marked cut off; the whole good
    // trace below is not.
    EXPECT_TRUE(read.cut_off);
    EXPECT_EQ(read.events.size(), row.events);
    EXPECT_EQ(read.lines, row.lines);
    EXPECT_EQ(read.partial_line_dropped, row.partial_line_dropped);
  }
  trace::ParseResult whole = trace::ParseTrace(kGoodTrace);
  ASSERT_TRUE(std::holds_alternative<trace::Trace>(whole));
  EXPECT_FALSE(std::get<trace::Trace>(whole).cut_off);
  // Eight lines: the version line and seven events from start to end.
  EXPECT_EQ(std::get<trace::Trace>(whole).lines, 8u);
}

TEST(ParseTrace, ReadsBackEveryEventTheWriterFormats) {
  auto event = [](int64_t tenths, EventKind kind, std::string text = {},
                  std::vector<uint8_t> bytes = {}, int64_t number = 0) {
    Event e;
    e.tenths = tenths;
    e.kind = kind;
    e.text = std::move(text);
    e.bytes = std::move(bytes);
    e.number = number;
    return e;
  };
  // The times include zero, equal times on neighbouring events and a many-digit value; the texts
  // include Cyrillic, an empty stage and a reason ending in what looks like hex bytes, and all
  // must come back unchanged.
  const std::vector<Event> events = {
      event(0, EventKind::kStart, "quorvane-cli backup"),
      event(1, EventKind::kOpenFailed, "/dev/ttyACM0: Permission denied", {}, 1),
      event(2, EventKind::kOpen, "/dev/pts/3", {}, 17),
      event(3, EventKind::kPurge, "rx"),
      event(4, EventKind::kStage, "Не могу подключиться к МК..."),
      event(5, EventKind::kTx, {}, {0x06, 0xF4, 0x01, 0x00, 0x01, 0x04}),
      event(1010, EventKind::kTimeout, "reply"),
      event(1011, EventKind::kFail,
            "RS232. Нет связи. Проверьте правильность соединения PC и устройства."),
      event(1011, EventKind::kPause, {}, {}, 50),
      event(1512, EventKind::kRetry, {}, {}, 2),
      event(1513, EventKind::kTx, {}, {0x06, 0xF4, 0x01, 0x00, 0x01, 0x04}),
      event(1520, EventKind::kRx, {}, {0x05, 0xF4}),
      event(1520, EventKind::kWriteFailed, "The semaphore timeout period has expired 00 FF",
            {0x06, 0xF4, 0x01, 0x00, 0x01, 0x04}),
      event(1520, EventKind::kPortError, "Input/output error"),
      event(1521, EventKind::kWarn, "the reply's command byte 05 differs from the request's 01"),
      event(1522, EventKind::kStage, ""),
      event(1523, EventKind::kError, "RS232. Ошибка обмена.(0)"),
      event(1524, EventKind::kInfo, "Настройки записаны в МК"),
      event(1525, EventKind::kClose, {}, {}, 17),
      event(123456789, EventKind::kEnd, {}, {}, 130),
  };
  // The version line first, then one formatted line per event, each with its line end, so no event
  // is read as a partial line.
  std::string text = std::string(trace::kVersionLine) + "\n";
  for (const Event& e : events)
    text += trace::FormatLine(e) + "\n";
  trace::ParseResult r = trace::ParseTrace(text);
  ASSERT_TRUE(std::holds_alternative<trace::Trace>(r)) << std::get<trace::ParseError>(r).reason;
  const auto& read = std::get<trace::Trace>(r).events;
  // Checked with ASSERT so that the loop below never indexes past the events read.
  ASSERT_EQ(read.size(), events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(trace::FormatLine(events[i]));
    EXPECT_EQ(read[i].tenths, events[i].tenths);
    EXPECT_EQ(read[i].kind, events[i].kind);
    EXPECT_EQ(read[i].text, events[i].text);
    EXPECT_EQ(read[i].bytes, events[i].bytes);
    EXPECT_EQ(read[i].number, events[i].number);
  }
  // Tenths 5 print as 0.5; the field after tx is the frame's byte at index 4, here 01, then the
  // count 6 and the bytes in upper-case hex.
  EXPECT_EQ(trace::FormatLine(events[5]), "0.5 tx 01 6 06 F4 01 00 01 04");
  // A 2-byte reply has no byte at index 4, so that field is written as --; 1520 tenths print as
  // 152.0.
  EXPECT_EQ(trace::FormatLine(events[11]), "152.0 rx -- 2 05 F4");
  // The length says where the bytes of a failed write end and its reason begins.
  EXPECT_EQ(
      trace::FormatLine(events[12]),
      "152.0 write-failed 01 6 06 F4 01 00 01 04 The semaphore timeout period has expired 00 FF");
  // A line break inside a text would split the event: it is written as a blank.
  EXPECT_EQ(trace::FormatLine(event(7, EventKind::kError, "two\nlines")), "0.7 error two lines");
}

// The good trace's tx and rx frames; in both the byte at index 4 is 01, the field the trace lines
// carry after tx and rx.
const std::vector<uint8_t> kIdentify = {0x06, 0xF4, 0x01, 0x00, 0x01, 0x04};
const std::vector<uint8_t> kIdentityReply = {0x09, 0xF4, 0x01, 0x00, 0x01, 0x21, 0x05, 0x04, 0xD7};

// EXPECT rather than ASSERT, since gtest's ASSERT needs a function that returns void and this
// helper returns the script.
ReplayScript ScriptOf(const std::string& text) {
  trace::ParseResult r = trace::ParseTrace(text);
  EXPECT_TRUE(std::holds_alternative<trace::Trace>(r)) << std::get<trace::ParseError>(r).reason;
  return ReplayScript(std::get<trace::Trace>(r));
}

// Three Identify attempts: silent, a truncated reply, then the whole reply 12.3 ms after it.
const std::string kThreeAttempts =
    "quorvane-trace 1\n"
    "0.3 tx 01 6 06 F4 01 00 01 04\n"
    "101.0 timeout reply\n"
    "101.0 fail RS232. Нет связи. Проверьте правильность соединения PC и устройства.\n"
    "151.0 retry 2\n"
    "151.0 tx 01 6 06 F4 01 00 01 04\n"
    "151.6 rx 01 7 09 F4 01 00 01 21 05\n"
    "351.6 timeout byte\n"
    "351.6 fail RS232. Ошибка задержки приема внутри блока.\n"
    "401.6 retry 3\n"
    "401.6 tx 01 6 06 F4 01 00 01 04\n"
    "413.9 rx 01 9 09 F4 01 00 01 21 05 04 D7\n"
    "414.0 end 0\n";

TEST(ReplayScript, AnswersEachRequestWithItsRecordedRepliesInOrder) {
  // Remaining counts the requests with a recorded outcome: three tx lines, each followed by a
  // timeout or a reply.
  ReplayScript script = ScriptOf(kThreeAttempts);
  EXPECT_EQ(script.Remaining(), 3u);
  std::vector<std::vector<uint8_t>> replies;
  std::vector<int64_t> delays;
  // Next gives an empty optional once the recorded requests are used up, which ends the loop after
  // three replies.
  while (auto reply = script.Next(kIdentify.data(), kIdentify.size())) {
    replies.push_back(reply->bytes);
    delays.push_back(reply->delay_ms);
  }
  // The second attempt got the first 7 of the 9 reply bytes before its byte timeout.
  std::vector<uint8_t> truncated(kIdentityReply.begin(), kIdentityReply.begin() + 7);
  EXPECT_EQ(replies, (std::vector<std::vector<uint8_t>>{{}, truncated, kIdentityReply}));
  // 413.9 - 401.6 = 12.3 ms between the third tx and its rx gives a delay of 12 whole
  // milliseconds.
  EXPECT_EQ(delays[2], 12);
  EXPECT_EQ(script.Remaining(), 0u);
  // A request the trace does not hold has no reply.
  const std::vector<uint8_t> read_block = {0x08, 0xF4, 0x01, 0x00, 0x05, 0x01, 0x00, 0xFD};
  // This request differs from Identify and the script is also used up, so either way nothing
  // answers it.
  EXPECT_FALSE(script.Next(read_block.data(), read_block.size()));
}

TEST(ReplayScript, ACutOffTraceStopsAtTheRequestWhoseReplyWasNotRecorded) {
  // Killed while it waited for the second Identify's reply: that request has no outcome in the
  // trace and is not taken for a silence.
  ReplayScript script = ScriptOf(Before(kThreeAttempts, "151.6 rx"));
  ASSERT_TRUE(script.CutOffAt());
  EXPECT_EQ(script.CutOffAt()->last_line, 6u);
  EXPECT_FALSE(script.CutOffAt()->partial_line_dropped);
  // Only the first request has an outcome; the unanswered second tx is not counted.
  EXPECT_EQ(script.Remaining(), 1u);
  auto first = script.Next(kIdentify.data(), kIdentify.size());
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->bytes.empty()) << "the first attempt's silence was recorded";
  // After the first reply nothing is left, so the second Identify gets no answer instead of a
  // made-up silence.
  EXPECT_FALSE(script.Next(kIdentify.data(), kIdentify.size()));
  EXPECT_EQ(CutOffNotice("field.trace", *script.CutOffAt()),
            "field.trace is cut off: it has no end line; replaying it up to line 6");

  // Killed after the timeout of the first attempt was written: its silence counts.
  ReplayScript after_timeout = ScriptOf(Before(kThreeAttempts, "101.0 fail"));
  // This cut ends after the timeout line and before its fail line: the timeout alone settles the
  // first request as silent.
  EXPECT_EQ(after_timeout.Remaining(), 1u);
  EXPECT_EQ(CutOffNotice("t", {3, true}),
            "t is cut off: it has no end line, and its line 4 was written only in part and is "
            "dropped; replaying it up to line 3");
  // A trace with its end line is not cut off, so CutOffAt is empty.
  EXPECT_FALSE(ScriptOf(kThreeAttempts).CutOffAt());
  // Killed before its first event: nothing to answer.
  ReplayScript empty = ScriptOf("quorvane-trace 1\n");
  EXPECT_EQ(empty.Remaining(), 0u);
  ASSERT_TRUE(empty.CutOffAt());
  EXPECT_EQ(empty.CutOffAt()->last_line, 1u);
}

TEST(SimDeviceReplay, SendsTheRecordedBytesAtOnceOrAfterTheirDelay) {
  // Both modes give the same bytes; only the third reply's delay depends on whether the recorded
  // timing is kept.
  for (bool timing : {false, true}) {
    SCOPED_TRACE(timing ? "with the recorded timing" : "at once");
    SimDevice device;
    device.SetReplay(ScriptOf(kThreeAttempts), timing);
    // One WireReply serves every call; each Respond overwrites it, as the empty bytes after the
    // fourth call show.
    WireReply reply;
    device.Respond(kIdentify.data(), kIdentify.size(), reply);
    EXPECT_TRUE(reply.bytes.empty());
    EXPECT_FALSE(reply.unrecorded) << "a recorded silence";
    device.Respond(kIdentify.data(), kIdentify.size(), reply);
    EXPECT_EQ(reply.bytes.size(), 7u);
    device.Respond(kIdentify.data(), kIdentify.size(), reply);
    EXPECT_EQ(reply.bytes, kIdentityReply);
    EXPECT_EQ(reply.delay_ms, timing ? 12 : 0);
    // A fourth Identify is more than the trace holds.
    device.Respond(kIdentify.data(), kIdentify.size(), reply);
    // Past the script's end the device stays silent but marks the reply unrecorded, which tells it
    // apart from the first attempt's recorded silence.
    EXPECT_TRUE(reply.unrecorded);
    EXPECT_TRUE(reply.bytes.empty());
    EXPECT_EQ(device.Model().Log().size(), 4u) << "every request is still logged";
  }
}

}  // namespace
}  // namespace qv::sim
