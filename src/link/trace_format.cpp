#include "link/trace_format.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <optional>

#include "platform/port_name.h"

namespace qv::trace {
namespace {

struct KindWord {
  EventKind kind;
  std::string_view word;
};

constexpr std::array<KindWord, 18> kKinds = {{
    {EventKind::kStart, "start"},
    {EventKind::kOpen, "open"},
    {EventKind::kOpenFailed, "open-failed"},
    {EventKind::kClose, "close"},
    {EventKind::kPurge, "purge"},
    {EventKind::kTx, "tx"},
    {EventKind::kRx, "rx"},
    {EventKind::kTimeout, "timeout"},
    {EventKind::kPortError, "port-error"},
    {EventKind::kFail, "fail"},
    {EventKind::kWarn, "warn"},
    {EventKind::kPause, "pause"},
    {EventKind::kRetry, "retry"},
    {EventKind::kStage, "stage"},
    {EventKind::kError, "error"},
    {EventKind::kInfo, "info"},
    {EventKind::kEnd, "end"},
    {EventKind::kWriteFailed, "write-failed"},
}};

std::string OneLine(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return out;
}

std::string FrameFields(const std::vector<uint8_t>& bytes) {
  std::string out = bytes.size() > kCommandByte ? ByteText(bytes[kCommandByte]) : "--";
  out += ' ';
  out += std::to_string(bytes.size());
  for (uint8_t b : bytes) {
    out += ' ';
    out += ByteText(b);
  }
  return out;
}

bool HasText(EventKind kind) {
  switch (kind) {
    case EventKind::kStart:
    case EventKind::kTimeout:
    case EventKind::kPortError:
    case EventKind::kFail:
    case EventKind::kWarn:
    case EventKind::kStage:
    case EventKind::kError:
    case EventKind::kInfo:
    case EventKind::kPurge:
      return true;
    default:
      return false;
  }
}

// Splits off the first word; the rest follows one blank.
std::string_view NextWord(std::string_view& rest) {
  size_t blank = rest.find(' ');
  std::string_view word = rest.substr(0, blank);
  rest = blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1);
  return word;
}

std::optional<int64_t> Decimal(std::string_view text, int64_t max) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > max) {
    return std::nullopt;
  }
  return value;
}

std::optional<uint8_t> HexByte(std::string_view text) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (text.size() != 2 || digit(text[0]) < 0 || digit(text[1]) < 0) return std::nullopt;
  return static_cast<uint8_t>(digit(text[0]) * 16 + digit(text[1]));
}

// "12.3": whole milliseconds, a point, one digit of tenths.
std::optional<int64_t> Tenths(std::string_view text) {
  size_t dot = text.find('.');
  if (dot == std::string_view::npos || dot + 2 != text.size()) return std::nullopt;
  auto whole = Decimal(text.substr(0, dot), INT64_MAX / 10 - 9);
  char tenth = text[dot + 1];
  if (!whole || tenth < '0' || tenth > '9') return std::nullopt;
  return *whole * 10 + (tenth - '0');
}

// Reads the fields of one event; the reason when they do not fit.
class LineReader {
 public:
  explicit LineReader(Event& event) : event_(event) {}

  std::optional<std::string> Fields(std::string_view rest) {
    switch (event_.kind) {
      case EventKind::kOpen:
      case EventKind::kOpenFailed:
        if (!Port(NextWord(rest))) return "a port COM1..COM99 is expected";
        if (rest.empty()) return "the port's path is missing";
        event_.text = std::string(rest);
        return std::nullopt;
      case EventKind::kClose:
        if (!Port(NextWord(rest)) || !rest.empty()) return "a port COM1..COM99 is expected";
        return std::nullopt;
      case EventKind::kTx:
      case EventKind::kRx:
        return Frame(rest, false);
      case EventKind::kWriteFailed:
        return Frame(rest, true);
      case EventKind::kPause:
        return Number(rest, 60000, "a pause in milliseconds is expected");
      case EventKind::kRetry:
        if (auto bad = Number(rest, 3, "an attempt number 2 or 3 is expected")) return bad;
        if (event_.number < 2) return "an attempt number 2 or 3 is expected";
        return std::nullopt;
      case EventKind::kEnd:
        return Number(rest, 255, "an exit status is expected");
      case EventKind::kTimeout:
        if (rest != "reply" && rest != "byte") return "'reply' or 'byte' is expected";
        break;
      case EventKind::kPurge:
        if (rest != "rx tx" && rest != "rx" && rest != "tx") return "'rx', 'tx' or both expected";
        break;
      case EventKind::kStage:
        break;
      default:
        if (rest.empty()) return "a text is expected";
        break;
    }
    event_.text = std::string(rest);
    return std::nullopt;
  }

 private:
  bool Port(std::string_view word) {
    if (!word.starts_with("COM")) return false;
    auto n = Decimal(word.substr(3), platform::kMaxPort);
    if (!n || *n < 1) return false;
    event_.number = *n;
    return true;
  }

  std::optional<std::string> Number(std::string_view rest, int64_t max, const char* reason) {
    auto n = Decimal(rest, max);
    if (!n) return reason;
    event_.number = *n;
    return std::nullopt;
  }

  // The frame's fields; with then_text, the text after its bytes as well (the length says where
  // the bytes end).
  std::optional<std::string> Frame(std::string_view rest, bool then_text) {
    std::string_view command = NextWord(rest);
    auto count = Decimal(NextWord(rest), device::frame::kMaxLength);
    if (!count || *count == 0) return "a length from 1 to 256 is expected";
    while (!rest.empty() && !(then_text && event_.bytes.size() == static_cast<size_t>(*count))) {
      auto byte = HexByte(NextWord(rest));
      if (!byte) return "bytes are two upper-case hex digits each, one blank apart";
      event_.bytes.push_back(*byte);
    }
    if (event_.bytes.size() != static_cast<size_t>(*count)) {
      return "the length says " + std::to_string(*count) + " bytes, the line has " +
             std::to_string(event_.bytes.size());
    }
    std::string expected =
        event_.bytes.size() > kCommandByte ? ByteText(event_.bytes[kCommandByte]) : "--";
    if (command != expected) return "the command field is not the frame's byte 4";
    if (then_text) {
      if (rest.empty()) return "the reason is missing after the bytes";
      event_.text = std::string(rest);
    }
    return std::nullopt;
  }

  Event& event_;
};

// Checks the order of requests and replies and the end line across the whole trace.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  ParseResult Run() {
    if (text_.empty()) return ParseError{1, "the file is empty"};
    for (size_t at = 0; at < text_.size(); ++line_) {
      size_t end = text_.find('\n', at);
      if (end == std::string_view::npos) {
        return ParseError{line_, "cut off: the last line has no line end"};
      }
      std::string_view line = text_.substr(at, end - at);
      if (line.ends_with('\r')) line.remove_suffix(1);
      at = end + 1;
      if (auto reason = Line(line)) return ParseError{line_, *reason};
    }
    if (!ended_) return ParseError{line_, "cut off: no end line"};
    return std::move(trace_);
  }

 private:
  std::optional<std::string> Line(std::string_view line) {
    if (line_ == 1) {
      if (line != kVersionLine)
        return "not a trace: the first line is not '" + std::string(kVersionLine) + "'";
      return std::nullopt;
    }
    if (ended_) return "a line after the end line";
    Event event;
    std::string_view rest = line;
    auto tenths = Tenths(NextWord(rest));
    if (!tenths) return "a time in milliseconds with one decimal is expected";
    if (*tenths < last_tenths_) return "the time goes back";
    last_tenths_ = event.tenths = *tenths;
    std::string_view word = NextWord(rest);
    const KindWord* kind = nullptr;
    for (const KindWord& k : kKinds) {
      if (k.word == word) kind = &k;
    }
    if (!kind) return "unknown event '" + std::string(word) + "'";
    event.kind = kind->kind;
    if (auto reason = LineReader(event).Fields(rest)) return reason;
    if (auto reason = Order(event)) return reason;
    trace_.events.push_back(std::move(event));
    return std::nullopt;
  }

  std::optional<std::string> Order(const Event& event) {
    if (event.kind == EventKind::kTx) {
      request_open_ = true;
    } else if (event.kind == EventKind::kRx) {
      if (!request_open_) return "a reply with no request before it";
      request_open_ = false;
    } else if (event.kind == EventKind::kEnd) {
      ended_ = true;
    }
    return std::nullopt;
  }

  std::string_view text_;
  size_t line_ = 1;
  int64_t last_tenths_ = 0;
  bool request_open_ = false;
  bool ended_ = false;
  Trace trace_;
};

}  // namespace

std::string ByteText(uint8_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

std::string_view KindName(EventKind kind) {
  for (const KindWord& k : kKinds) {
    if (k.kind == kind) return k.word;
  }
  return "?";
}

std::string FormatLine(const Event& event) {
  char time[32];
  std::snprintf(time, sizeof time, "%lld.%d", static_cast<long long>(event.tenths / 10),
                static_cast<int>(event.tenths % 10));
  std::string line = time;
  line += ' ';
  line += KindName(event.kind);
  std::string fields;
  switch (event.kind) {
    case EventKind::kOpen:
    case EventKind::kOpenFailed:
      fields = platform::ComName(static_cast<int>(event.number)) + ' ' + OneLine(event.text);
      break;
    case EventKind::kClose:
      fields = platform::ComName(static_cast<int>(event.number));
      break;
    case EventKind::kTx:
    case EventKind::kRx:
      fields = FrameFields(event.bytes);
      break;
    case EventKind::kWriteFailed:
      fields = FrameFields(event.bytes) + ' ' + OneLine(event.text);
      break;
    case EventKind::kPause:
    case EventKind::kRetry:
    case EventKind::kEnd:
      fields = std::to_string(event.number);
      break;
    default:
      if (HasText(event.kind)) fields = OneLine(event.text);
      break;
  }
  if (!fields.empty()) line += ' ' + fields;
  return line;
}

ParseResult ParseTrace(std::string_view text) {
  return Parser(text).Run();
}

}  // namespace qv::trace
