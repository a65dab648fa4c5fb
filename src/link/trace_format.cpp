#include "link/trace_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <optional>

#include "platform/port_name.h"

namespace qv::trace {
namespace {

// How an event's fields are written after its word.
enum class Fields {
  kText,          // a text, not empty
  kOptionalText,  // a text, or nothing
  kChoice,        // one of a few fixed texts
  kPortAndText,   // COMn, a blank, a text
  kPort,          // COMn
  kFrame,         // CC N HH ...
  kFrameAndText,  // CC N HH ... TEXT: the frame, then a text after its bytes
  kNumber,        // a decimal number in a range
};

// What a line of one kind holds; every kind is one row of kKinds below, so that the writer and
// the reader take an event's form from one place.
struct KindForm {
  EventKind kind;
  std::string_view word;
  Fields fields;
  // kNumber: the range; kChoice: the texts allowed.
  int64_t min = 0;
  int64_t max = 0;
  std::array<std::string_view, 3> choices{};
  // What the reader says when the fields do not fit.
  std::string_view expected{};
};

constexpr std::array kKinds = {
    KindForm{.kind = EventKind::kStart, .word = "start", .fields = Fields::kText},
    KindForm{.kind = EventKind::kOpen, .word = "open", .fields = Fields::kPortAndText},
    KindForm{.kind = EventKind::kOpenFailed, .word = "open-failed", .fields = Fields::kPortAndText},
    KindForm{.kind = EventKind::kClose, .word = "close", .fields = Fields::kPort},
    KindForm{.kind = EventKind::kPurge,
             .word = "purge",
             .fields = Fields::kChoice,
             .choices = {"rx tx", "rx", "tx"},
             .expected = "'rx', 'tx' or both expected"},
    KindForm{.kind = EventKind::kTx, .word = "tx", .fields = Fields::kFrame},
    KindForm{.kind = EventKind::kRx, .word = "rx", .fields = Fields::kFrame},
    KindForm{.kind = EventKind::kTimeout,
             .word = "timeout",
             .fields = Fields::kChoice,
             .choices = {"reply", "byte"},
             .expected = "'reply' or 'byte' is expected"},
    KindForm{.kind = EventKind::kPortError, .word = "port-error", .fields = Fields::kText},
    KindForm{.kind = EventKind::kFail, .word = "fail", .fields = Fields::kText},
    KindForm{.kind = EventKind::kWarn, .word = "warn", .fields = Fields::kText},
    KindForm{.kind = EventKind::kPause,
             .word = "pause",
             .fields = Fields::kNumber,
             .max = 60000,
             .expected = "a pause in milliseconds is expected"},
    KindForm{.kind = EventKind::kRetry,
             .word = "retry",
             .fields = Fields::kNumber,
             .min = 2,
             .max = 3,
             .expected = "an attempt number 2 or 3 is expected"},
    KindForm{.kind = EventKind::kStage, .word = "stage", .fields = Fields::kOptionalText},
    KindForm{.kind = EventKind::kError, .word = "error", .fields = Fields::kText},
    KindForm{.kind = EventKind::kInfo, .word = "info", .fields = Fields::kText},
    KindForm{.kind = EventKind::kEnd,
             .word = "end",
             .fields = Fields::kNumber,
             .max = 255,
             .expected = "an exit status is expected"},
    KindForm{
        .kind = EventKind::kWriteFailed, .word = "write-failed", .fields = Fields::kFrameAndText},
};

const KindForm* FormOf(EventKind kind) {
  for (const KindForm& form : kKinds) {
    if (form.kind == kind) return &form;
  }
  return nullptr;
}

const KindForm* FormNamed(std::string_view word) {
  for (const KindForm& form : kKinds) {
    if (form.word == word) return &form;
  }
  return nullptr;
}

std::string OneLine(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return out;
}

// The command field of a tx or rx line: the frame's byte 4, or "--" when the frame is shorter.
std::string CommandField(const std::vector<uint8_t>& bytes) {
  return bytes.size() > kCommandByte ? ByteText(bytes[kCommandByte]) : "--";
}

std::string FrameFields(const std::vector<uint8_t>& bytes) {
  std::string out = CommandField(bytes);
  out += ' ';
  out += std::to_string(bytes.size());
  for (uint8_t b : bytes) {
    out += ' ';
    out += ByteText(b);
  }
  return out;
}

std::string PortField(int64_t number) {
  return platform::ComName(static_cast<int>(number));
}

// The fields of an event as its line holds them after the word.
std::string FieldsText(const KindForm& form, const Event& event) {
  switch (form.fields) {
    case Fields::kPortAndText:
      return PortField(event.number) + ' ' + OneLine(event.text);
    case Fields::kPort:
      return PortField(event.number);
    case Fields::kFrame:
      return FrameFields(event.bytes);
    case Fields::kFrameAndText:
      return FrameFields(event.bytes) + ' ' + OneLine(event.text);
    case Fields::kNumber:
      return std::to_string(event.number);
    case Fields::kText:
    case Fields::kOptionalText:
    case Fields::kChoice:
      return OneLine(event.text);
  }
  return {};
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

// Reads the fields of one event by its kind's form; the reason when they do not fit.
class LineReader {
 public:
  LineReader(const KindForm& form, Event& event) : form_(form), event_(event) {}

  std::optional<std::string> Fields(std::string_view rest) {
    switch (form_.fields) {
      case Fields::kPortAndText:
        if (!Port(NextWord(rest))) return PortExpected();
        if (rest.empty()) return "the port's path is missing";
        break;
      case Fields::kPort:
        if (!Port(NextWord(rest)) || !rest.empty()) return PortExpected();
        return std::nullopt;
      case Fields::kFrame:
        return Frame(rest, false);
      case Fields::kFrameAndText:
        return Frame(rest, true);
      case Fields::kNumber: {
        auto n = Decimal(rest, form_.max);
        if (!n || *n < form_.min) return std::string(form_.expected);
        event_.number = *n;
        return std::nullopt;
      }
      case Fields::kChoice:
        if (std::find(form_.choices.begin(), form_.choices.end(), rest) == form_.choices.end() ||
            rest.empty()) {
          return std::string(form_.expected);
        }
        break;
      case Fields::kText:
        if (rest.empty()) return "a text is expected";
        break;
      case Fields::kOptionalText:
        break;
    }
    event_.text = std::string(rest);
    return std::nullopt;
  }

 private:
  static std::string PortExpected() {
    return "a port COM1.." + platform::ComName(platform::kMaxPort) + " is expected";
  }

  // "COMn" as the port names read everywhere else, n within the ports the tool knows.
  bool Port(std::string_view word) {
    auto name = platform::ParsePortName(word);
    if (!name || name->form != platform::PortNameForm::kName || name->number > platform::kMaxPort) {
      return false;
    }
    event_.number = name->number;
    return true;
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
    if (command != CommandField(event_.bytes)) return "the command field is not the frame's byte 4";
    if (then_text) {
      if (rest.empty()) return "the reason is missing after the bytes";
      event_.text = std::string(rest);
    }
    return std::nullopt;
  }

  const KindForm& form_;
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
        // A line without its line end was being written when the program stopped: it is not
        // read, whatever it holds. Without a whole version line there is no trace at all.
        if (line_ == 1) return ParseError{1, NotATrace()};
        if (ended_) return ParseError{line_, "a line after the end line"};
        trace_.partial_line_dropped = true;
        break;
      }
      std::string_view line = text_.substr(at, end - at);
      if (line.ends_with('\r')) line.remove_suffix(1);
      at = end + 1;
      if (auto reason = Line(line)) return ParseError{line_, *reason};
      trace_.lines = line_;
    }
    trace_.cut_off = !ended_;
    return std::move(trace_);
  }

 private:
  static std::string NotATrace() {
    return "not a trace: the first line is not '" + std::string(kVersionLine) + "'";
  }

  std::optional<std::string> Line(std::string_view line) {
    if (line_ == 1) {
      if (line != kVersionLine) return NotATrace();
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
    const KindForm* form = FormNamed(word);
    if (!form) return "unknown event '" + std::string(word) + "'";
    event.kind = form->kind;
    if (auto reason = LineReader(*form, event).Fields(rest)) return reason;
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
  const KindForm* form = FormOf(kind);
  return form ? form->word : "?";
}

std::string FormatLine(const Event& event) {
  char time[32];
  std::snprintf(time, sizeof time, "%lld.%d", static_cast<long long>(event.tenths / 10),
                static_cast<int>(event.tenths % 10));
  std::string line = time;
  line += ' ';
  line += KindName(event.kind);
  if (const KindForm* form = FormOf(event.kind)) {
    std::string fields = FieldsText(*form, event);
    if (!fields.empty()) line += ' ' + fields;
  }
  return line;
}

ParseResult ParseTrace(std::string_view text) {
  return Parser(text).Run();
}

}  // namespace qv::trace
