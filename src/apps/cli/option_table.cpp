/*
 * Holds the command line's option table: each row gives an option's name, its value's name, the
 * function that fills Options from the value, the commands that take it and its help. The fill
 * functions are built from templates. Store runs a pure parser that yields either the value or a
 * Refused problem, and on success writes the value through a pointer to a member of Options.
 * ChoosePort also records how the port is found, and SetFlag just sets a bool. FindOption and
 * OptionTable are how the rows are reached.
 */
#include "apps/cli/option_table.h"

#include <algorithm>
#include <optional>
#include <variant>

#include "jobs/area_list.h"
#include "platform/port_name.h"

namespace qv::cli {
namespace {

// The longest time-out accepted, about 24 days, so that the millisecond value stays in 31 bits.
constexpr int64_t kMaxTimeoutMs = int64_t{2'000'000'000};

// A value refused by its parser: the problem, as it follows "option --name ".
struct Refused {
  std::string problem;
};
template <typename T>
using Parsed = std::variant<T, Refused>;

// Only the plain number form of a port name is taken, up to platform::kMaxPort; any other form
// ParsePortName accepts is refused here.
std::optional<int> ParsePortNumber(std::string_view text) {
  auto name = platform::ParsePortName(text);
  if (!name || name->form != platform::PortNameForm::kNumber || name->number > platform::kMaxPort) {
    return std::nullopt;
  }
  return name->number;
}

// Seconds as digits with at most three decimals ("30", "0", "1.5"), in milliseconds.
std::optional<int64_t> ParseSeconds(std::string_view text) {
  // For example, "1.5" splits into whole "1" and fraction "5". ".5" is refused because its whole
  // part is empty, "1." because its fraction is empty, and "1.2345" for having a fourth decimal.
  size_t dot = text.find('.');
  std::string_view whole = text.substr(0, dot);
  std::string_view fraction =
      dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  if (whole.empty() ||
      (dot != std::string_view::npos && (fraction.empty() || fraction.size() > 3))) {
    return std::nullopt;
  }
  int64_t ms = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    // Each whole digit is worth 1000 ms. Checking after every digit keeps ms at most kMaxTimeoutMs
    // before the next multiplication by ten, so a long run of digits cannot overflow int64_t.
    ms = ms * 10 + (c - '0') * 1000;
    if (ms > kMaxTimeoutMs) return std::nullopt;
  }
  // Fraction digits are worth 100, 10 and 1 ms: "1.25" gives 1000 + 200 + 50 = 1250.
  int64_t scale = 100;
  for (char c : fraction) {
    if (c < '0' || c > '9') return std::nullopt;
    ms += (c - '0') * scale;
    scale /= 10;
  }
  // The fraction can still carry a value past the limit, e.g. "2000000.5" gives 2000000500 and is
  // refused.
  if (ms > kMaxTimeoutMs) return std::nullopt;
  return ms;
}

// A count of devices: digits, 1 or more.
std::optional<uint32_t> ParseCount(std::string_view text) {
  // At most nine digits keeps n below 10^9, inside uint32_t. A given 0 is refused, so 0 keeps its
  // meaning of no limit for a line that names no --count.
  if (text.empty() || text.size() > 9) return std::nullopt;
  uint32_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint32_t>(c - '0');
  }
  if (n == 0) return std::nullopt;
  return n;
}

std::string Quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

// The kinds of value, each a pure parser with the problem it reports.
Parsed<std::string> DevicePath(std::string_view text) {
  if (text.empty()) return Refused{"needs a device path"};
  return std::string(text);
}

Parsed<std::string> FileName(std::string_view text) {
  if (text.empty()) return Refused{"needs a file name"};
  return std::string(text);
}

Parsed<std::string> Folder(std::string_view text) {
  if (text.empty()) return Refused{"needs a folder"};
  return std::string(text);
}

Parsed<int> PortNumber(std::string_view text) {
  if (auto n = ParsePortNumber(text)) return *n;
  return Refused{"takes a port number from 1 to 99, not " + Quoted(text)};
}

Parsed<int64_t> Seconds(std::string_view text) {
  if (auto ms = ParseSeconds(text)) return *ms;
  return Refused{"takes seconds (0 or more), not " + Quoted(text)};
}

Parsed<uint32_t> DeviceCount(std::string_view text) {
  if (auto n = ParseCount(text)) return *n;
  return Refused{"takes a number of devices (1 or more), not " + Quoted(text)};
}

// A list of areas as the restore takes it; its refusal is the jobs' own text.
Parsed<AreaList> Areas(std::string_view text) {
  AreaListParse list = ParseAreaList(text);
  // An empty refusal means ParseAreaList took the list; otherwise its own text follows "refused:
  // ".
  if (!list.refusal.empty()) return Refused{"refused: " + list.refusal};
  return std::move(list.areas);
}

// Parses the value with kParse into the field kField.
template <auto kParse, auto kField>
std::string Store(Options& options, std::string_view text) {
  // On Refused the problem is returned and the field is left untouched. Otherwise the value is
  // moved into options.*kField, and the empty string returned means the value was taken.
  auto parsed = kParse(text);
  if (auto* refused = std::get_if<Refused>(&parsed)) return std::move(refused->problem);
  options.*kField = std::get<0>(std::move(parsed));
  return {};
}

template <auto kField>
std::string SetFlag(Options& options, std::string_view) {
  // Flag options take no value, so the text passed is ignored.
  options.*kField = true;
  return {};
}

// --device, --port and --auto choose how the port is found, and --device and --port name it.
template <PortChoice kChoice, auto kParse = nullptr, auto kField = nullptr>
std::string ChoosePort(Options& options, std::string_view text) {
  // The choice is recorded before the value is parsed, so port_choice changes even when the value
  // is then refused.
  options.port_choice = kChoice;
  // The --auto row instantiates ChoosePort without a parser, so that option only sets the choice
  // and names no port.
  if constexpr (kParse == nullptr) {
    return {};
  } else {
    return Store<kParse, kField>(options, text);
  }
}

using C = Command;

// Why a line refuses a restore's question and its re-plug wait.
constexpr std::string_view kLineAsksNothing =
    "has no place in a line: its restore asks no question, the device has just been plugged in";

// Designated initializers must follow OptionRow's member order. A row that leaves commands unset
// keeps kEveryCommand, which is what IsGlobal reads. The help and version rows have no fill
// because they only answer. The program's own options come first, followed by those of the
// commands.
constexpr OptionRow kOptions[] = {
    {.name = "--device",
     .value = "PATH",
     .fill = &ChoosePort<PortChoice::kDevice, &DevicePath, &Options::device_path>,
     .group = OptionGroup::kPortChoice,
     .help = "the device at PATH (Linux: /dev/ttyACM0 or a pty; Windows: COM5)"},
    {.name = "--port",
     .value = "N",
     .fill = &ChoosePort<PortChoice::kNumber, &PortNumber, &Options::port_number>,
     .group = OptionGroup::kPortChoice,
     .help = "COMn (1..99) through the port table"},
    {.name = "--auto",
     .fill = &ChoosePort<PortChoice::kAuto>,
     .group = OptionGroup::kPortChoice,
     .help = "find the device's port automatically (the default)"},
    {.name = "--connect-timeout",
     .value = "S",
     .fill = &Store<&Seconds, &Options::connect_timeout_ms>,
     .help = "keep trying to reach the device for S seconds (default 30;\n"
             "0: until Ctrl-C); also the limit of a re-plug wait"},
    {.name = "--trace",
     .value = "FILE",
     .fill = &Store<&FileName, &Options::trace_file>,
     .help = "write a line per wire event to FILE (docs/trace.md)"},
    {.name = "--json",
     .fill = &SetFlag<&Options::json>,
     .help = "print one JSON object on stdout at the end; texts that would\n"
             "go to stdout go to stderr instead"},
    {.name = "--help", .alias = "-h", .answer = OptionAnswer::kHelp, .help = "show this text"},
    {.name = "--version", .answer = OptionAnswer::kVersion, .help = "show the program's version"},

    {.name = "--output",
     .value = "FILE",
     .fill = &Store<&FileName, &Options::output>,
     .commands = Of(C::kBackup, C::kService),
     .not_in_line = "has no place in a line, whose backups never replace one another; name "
                    "their folder with --output-dir"},
    {.name = "--yes",
     .fill = &SetFlag<&Options::assume_yes>,
     .commands = Of(C::kRestore),
     .not_in_line = kLineAsksNothing},
    {.name = "--wait-replug",
     .fill = &SetFlag<&Options::wait_replug>,
     .commands = Of(C::kRestore),
     .not_in_line = kLineAsksNothing},
    {.name = "--settle",
     .value = "S",
     .fill = &Store<&Seconds, &Options::settle_ms>,
     .commands = Of(C::kRestore, C::kService)},
    {.name = "--no-safety-copy",
     .fill = &SetFlag<&Options::no_safety_copy>,
     .commands = Of(C::kUpload)},
    {.name = "--verify", .fill = &SetFlag<&Options::verify>, .commands = Of(C::kRestore)},
    {.name = "--areas",
     .value = "LIST",
     .fill = &Store<&Areas, &Options::areas>,
     .commands = Of(C::kRestore)},
    {.name = "--dry-run",
     .fill = &SetFlag<&Options::dry_run>,
     .commands = Of(C::kRestore),
     .not_in_line = "has no place in a line: to compare each device with the file, run line "
                    "diff FILE"},
    {.name = "--count",
     .value = "N",
     .fill = &Store<&DeviceCount, &Options::count>,
     .commands = Of(C::kLine)},
    {.name = "--stop-on-failure",
     .fill = &SetFlag<&Options::stop_on_failure>,
     .commands = Of(C::kLine)},
    {.name = "--journal",
     .value = "FILE",
     .fill = &Store<&FileName, &Options::journal_file>,
     .commands = Of(C::kLine, C::kDoctor)},
    {.name = "--output-dir",
     .value = "DIR",
     .fill = &Store<&Folder, &Options::output_dir>,
     .commands = Of(C::kLine)},
    {.name = "--bundle",
     .value = "FILE",
     .fill = &Store<&FileName, &Options::bundle_file>,
     .commands = Of(C::kDoctor)},
};

}  // namespace

// The span views the static array, so it stays valid for the program's whole run.
std::span<const OptionRow> OptionTable() {
  return kOptions;
}

// This is a linear search in table order, and the first match wins. An empty alias is skipped, so
// an empty name never matches a row that has no short name.
const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& option : kOptions) {
    if (option.name == name || (!option.alias.empty() && option.alias == name)) return &option;
  }
  return nullptr;
}

}  // namespace qv::cli
