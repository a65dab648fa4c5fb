#include "apps/cli/cli_options.h"

#include <optional>
#include <string_view>
#include <vector>

#include "platform/port_name.h"

namespace qv::cli {
namespace {

// The longest time-out accepted, about 24 days, so that the millisecond value stays in 31 bits.
constexpr int64_t kMaxTimeoutMs = int64_t{2'000'000'000};

// The options that belong to some commands only.
enum CommandOption : unsigned {
  kOutputOption = 1u << 0,
  kYesOption = 1u << 1,
  kWaitReplugOption = 1u << 2,
  kSettleOption = 1u << 3,
  kNoSafetyCopyOption = 1u << 4,
  kVerifyOption = 1u << 5,
  kCountOption = 1u << 6,
  kStopOnFailureOption = 1u << 7,
  kJournalOption = 1u << 8,
  kOutputDirOption = 1u << 9,
};

// The options of a command that have no place when a line runs it: its backups are named by the
// rule (in --output-dir), and its restore asks no question, the device having just been plugged
// in.
constexpr unsigned kNotInLine = kOutputOption | kYesOption | kWaitReplugOption;

struct CommandSyntax {
  std::string_view name;
  Command command;
  size_t files;      // positional arguments the command takes
  unsigned options;  // the CommandOptions it takes
  bool in_line;      // a line can run it on one device after another
};

constexpr CommandSyntax kCommands[] = {
    {"identify", Command::kIdentify, 0, 0, true},
    {"ports", Command::kPorts, 0, 0, false},
    {"backup", Command::kBackup, 0, kOutputOption, true},
    {"upload", Command::kUpload, 1, kNoSafetyCopyOption, true},
    {"restore", Command::kRestore, 1,
     kYesOption | kWaitReplugOption | kSettleOption | kVerifyOption, true},
    {"info", Command::kInfo, 1, 0, false},
    {"service", Command::kService, 1, kOutputOption | kSettleOption, true},
    {"line", Command::kLine, 0,
     kCountOption | kStopOnFailureOption | kJournalOption | kOutputDirOption, false},
};

const CommandSyntax* FindCommand(std::string_view name) {
  for (const auto& c : kCommands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// "identify, backup, upload, restore or service": the commands a line runs.
std::string LineCommands() {
  std::vector<std::string_view> names;
  for (const auto& c : kCommands) {
    if (c.in_line) names.push_back(c.name);
  }
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

// "backup and service": the commands that take the option.
std::string CommandsTaking(unsigned option) {
  std::string names;
  for (const auto& c : kCommands) {
    if (!(c.options & option)) continue;
    if (!names.empty()) names += " and ";
    names += c.name;
  }
  return names;
}

std::optional<int> ParsePortNumber(std::string_view text) {
  auto name = platform::ParsePortName(text);
  if (!name || name->form != platform::PortNameForm::kNumber || name->number > platform::kMaxPort) {
    return std::nullopt;
  }
  return name->number;
}

// Seconds as digits with at most three decimals ("30", "0", "1.5"), in milliseconds.
std::optional<int64_t> ParseSeconds(std::string_view text) {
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
    ms = ms * 10 + (c - '0') * 1000;
    if (ms > kMaxTimeoutMs) return std::nullopt;
  }
  int64_t scale = 100;
  for (char c : fraction) {
    if (c < '0' || c > '9') return std::nullopt;
    ms += (c - '0') * scale;
    scale /= 10;
  }
  if (ms > kMaxTimeoutMs) return std::nullopt;
  return ms;
}

// A count of devices: digits, 1 or more.
std::optional<uint32_t> ParseCount(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  uint32_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint32_t>(c - '0');
  }
  if (n == 0) return std::nullopt;
  return n;
}

// Walks the arguments and collects what they say; the checks that need the whole line come after.
class Parser {
 public:
  explicit Parser(const std::vector<std::string>& args) : args_(args) {}

  ParseResult Run() {
    for (index_ = 0; index_ < args_.size() && !failed_; ++index_) {
      const std::string& arg = args_[index_];
      if (options_ended_ || arg == "-" || arg.empty() || arg[0] != '-') {
        positional_.push_back(arg);
      } else if (arg == "--") {
        options_ended_ = true;
      } else {
        Option(arg);
      }
      if (help_) return ShowHelp{};
      if (version_) return ShowVersion{};
    }
    if (failed_) {
      // The rest of the line is not read, but --json on it still asks for the answer as JSON.
      for (; index_ < args_.size() && args_[index_] != "--"; ++index_) {
        if (args_[index_] == "--json") options_.json = true;
      }
      return UsageError{problem_, options_.json};
    }
    ParseResult result = Finish();
    if (auto* error = std::get_if<UsageError>(&result)) error->json = options_.json;
    return result;
  }

 private:
  void Fail(std::string problem) {
    if (!failed_) problem_ = std::move(problem);
    failed_ = true;
  }

  // The value of an option given as "--name VALUE" or "--name=VALUE".
  std::optional<std::string> Value(std::string_view name,
                                   std::optional<std::string_view> inline_value) {
    if (inline_value) return std::string(*inline_value);
    if (index_ + 1 >= args_.size()) {
      Fail("option " + std::string(name) + " needs a value");
      return std::nullopt;
    }
    return args_[++index_];
  }

  void Connection(PortChoice choice, std::string_view name) {
    if (connection_given_) {
      Fail("options --device, --port and --auto exclude each other; " + std::string(name) +
           " is one too many");
      return;
    }
    connection_given_ = true;
    options_.port_choice = choice;
  }

  void Flag(bool& flag, std::string_view name) {
    if (flag) Fail("option " + std::string(name) + " given twice");
    flag = true;
  }

  void Option(const std::string& arg) {
    std::string_view text = arg;
    std::optional<std::string_view> inline_value;
    if (size_t eq = text.find('='); eq != std::string_view::npos) {
      inline_value = text.substr(eq + 1);
      text = text.substr(0, eq);
    }
    bool takes_value = text == "--device" || text == "--port" || text == "--connect-timeout" ||
                       text == "--output" || text == "--trace" || text == "--settle" ||
                       text == "--count" || text == "--journal" || text == "--output-dir";
    if (inline_value && !takes_value) {
      Fail("option " + std::string(text) + " takes no value");
      return;
    }
    if (text == "--help" || text == "-h") {
      help_ = true;
    } else if (text == "--version") {
      version_ = true;
    } else if (text == "--auto") {
      Connection(PortChoice::kAuto, text);
    } else if (text == "--device") {
      Connection(PortChoice::kDevice, text);
      if (auto v = Value(text, inline_value)) {
        if (v->empty()) Fail("option --device needs a device path");
        options_.device_path = *v;
      }
    } else if (text == "--port") {
      Connection(PortChoice::kNumber, text);
      if (auto v = Value(text, inline_value)) {
        auto n = ParsePortNumber(*v);
        if (!n) Fail("option --port takes a port number from 1 to 99, not '" + *v + "'");
        options_.port_number = n.value_or(0);
      }
    } else if (text == "--connect-timeout") {
      Flag(timeout_given_, text);
      if (auto v = Value(text, inline_value)) {
        auto ms = ParseSeconds(*v);
        if (!ms) Fail("option --connect-timeout takes seconds (0 or more), not '" + *v + "'");
        options_.connect_timeout_ms = ms.value_or(0);
      }
    } else if (text == "--output") {
      Flag(output_given_, text);
      if (auto v = Value(text, inline_value)) {
        if (v->empty()) Fail("option --output needs a file name");
        options_.output = *v;
      }
    } else if (text == "--yes") {
      Flag(options_.assume_yes, text);
    } else if (text == "--no-safety-copy") {
      Flag(options_.no_safety_copy, text);
    } else if (text == "--verify") {
      Flag(options_.verify, text);
    } else if (text == "--trace") {
      Flag(trace_given_, text);
      if (auto v = Value(text, inline_value)) {
        if (v->empty()) Fail("option --trace needs a file name");
        options_.trace_file = *v;
      }
    } else if (text == "--json") {
      Flag(options_.json, text);
    } else if (text == "--wait-replug") {
      Flag(options_.wait_replug, text);
    } else if (text == "--settle") {
      Flag(settle_given_, text);
      if (auto v = Value(text, inline_value)) {
        auto ms = ParseSeconds(*v);
        if (!ms) Fail("option --settle takes seconds (0 or more), not '" + *v + "'");
        options_.settle_ms = ms.value_or(0);
      }
    } else if (text == "--count") {
      Flag(count_given_, text);
      if (auto v = Value(text, inline_value)) {
        auto n = ParseCount(*v);
        if (!n) Fail("option --count takes a number of devices (1 or more), not '" + *v + "'");
        options_.count = n.value_or(0);
      }
    } else if (text == "--stop-on-failure") {
      Flag(options_.stop_on_failure, text);
    } else if (text == "--journal") {
      Flag(journal_given_, text);
      if (auto v = Value(text, inline_value)) {
        if (v->empty()) Fail("option --journal needs a file name");
        options_.journal_file = *v;
      }
    } else if (text == "--output-dir") {
      Flag(output_dir_given_, text);
      if (auto v = Value(text, inline_value)) {
        if (v->empty()) Fail("option --output-dir needs a folder");
        options_.output_dir = *v;
      }
    } else {
      Fail("unknown option " + std::string(text));
    }
  }

  // The problem of an option that the command does not take.
  static std::string Misplaced(std::string_view name, unsigned option, bool in_line,
                               const CommandSyntax& run) {
    if (in_line && (run.options & option)) {
      if (option == kOutputOption) {
        return "option --output has no place in a line, whose backups never replace one "
               "another; name their folder with --output-dir";
      }
      return "option " + std::string(name) +
             " has no place in a line: its restore asks no question, the device has just been "
             "plugged in";
    }
    return "option " + std::string(name) + " belongs to " + CommandsTaking(option);
  }

  ParseResult Finish() {
    if (positional_.empty()) return UsageError{"no command given"};
    const CommandSyntax* found = FindCommand(positional_[0]);
    if (!found) return UsageError{"unknown command '" + positional_[0] + "'"};
    options_.command = found->command;
    // A line runs another command: its files and options are that command's, and the line's.
    const bool line = found->command == Command::kLine;
    const CommandSyntax* run = found;
    std::string name(found->name);
    size_t first_file = 1;
    unsigned allowed = found->options;
    if (line) {
      if (positional_.size() < 2) return UsageError{"line needs a command: " + LineCommands()};
      run = FindCommand(positional_[1]);
      if (!run || !run->in_line) {
        return UsageError{"line runs " + LineCommands() + ", not '" + positional_[1] + "'"};
      }
      options_.line_command = run->command;
      name += " " + std::string(run->name);
      first_file = 2;
      allowed |= run->options & ~kNotInLine;
    }
    size_t given = positional_.size() - first_file;
    if (given < run->files) return UsageError{name + " needs a file name"};
    if (given > run->files) {
      return UsageError{"unexpected argument '" + positional_[first_file + run->files] +
                        "' after " + name};
    }
    if (run->files == 1) options_.file = positional_[first_file];
    struct Use {
      const char* name;
      CommandOption option;
      bool given;
    };
    const Use uses[] = {
        {"--output", kOutputOption, output_given_},
        {"--yes", kYesOption, options_.assume_yes},
        {"--wait-replug", kWaitReplugOption, options_.wait_replug},
        {"--settle", kSettleOption, settle_given_},
        {"--no-safety-copy", kNoSafetyCopyOption, options_.no_safety_copy},
        {"--verify", kVerifyOption, options_.verify},
        {"--count", kCountOption, count_given_},
        {"--stop-on-failure", kStopOnFailureOption, options_.stop_on_failure},
        {"--journal", kJournalOption, journal_given_},
        {"--output-dir", kOutputDirOption, output_dir_given_},
    };
    for (const Use& use : uses) {
      if (use.given && !(allowed & use.option)) {
        return UsageError{Misplaced(use.name, use.option, line, *run)};
      }
    }
    if (options_.wait_replug && options_.assume_yes) {
      return UsageError{"options --yes and --wait-replug exclude each other"};
    }
    if (settle_given_ && options_.command == Command::kRestore && !options_.wait_replug) {
      return UsageError{"option --settle belongs to --wait-replug"};
    }
    return options_;
  }

  const std::vector<std::string>& args_;
  size_t index_ = 0;
  Options options_;
  std::vector<std::string> positional_;
  bool options_ended_ = false;
  bool connection_given_ = false;
  bool timeout_given_ = false;
  bool output_given_ = false;
  bool trace_given_ = false;
  bool settle_given_ = false;
  bool count_given_ = false;
  bool journal_given_ = false;
  bool output_dir_given_ = false;
  bool help_ = false;
  bool version_ = false;
  bool failed_ = false;
  std::string problem_;
};

}  // namespace

std::string_view CommandName(Command command) {
  for (const auto& c : kCommands) {
    if (c.command == command) return c.name;
  }
  return {};
}

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
  return Parser(args).Run();
}

const char* UsageText() {
  return "Usage: quorvane-cli [--device PATH | --port N | --auto] [--connect-timeout S]\n"
         "                    [--trace FILE] [--json] COMMAND [ARGS]\n"
         "\n"
         "Commands:\n"
         "  identify                  print the device's type and version: type=0x21 "
         "version=0x0405\n"
         "  backup [--output FILE]    save the device's settings (default name: "
         "YYYY_MM_DD_hh_mm.prmz\n"
         "                            in the current folder; _2, _3, ... when it is taken)\n"
         "  upload FILE.rom [--no-safety-copy]\n"
         "                            upload a firmware image; first the device's settings are "
         "saved\n"
         "                            in the folder of safety copies (the newest 20 are kept)\n"
         "  restore FILE.prmz [--yes] [--verify]\n"
         "                            write saved settings back; without --yes asks to re-plug "
         "the\n"
         "                            device first (needs a terminal); --verify reads them back\n"
         "  restore FILE.prmz --wait-replug [--settle S] [--verify]\n"
         "                            instead of asking, wait until the device is unplugged and "
         "plugged\n"
         "                            back in, then S seconds more (default 10); no terminal "
         "needed;\n"
         "                            the wait ends after --connect-timeout (exit 1)\n"
         "  service FILE.rom [--output FILE] [--settle S]\n"
         "                            back up the settings, upload the firmware, wait for the "
         "device\n"
         "                            to be re-plugged, restore the backup and read it back\n"
         "  line COMMAND [ARGS] [--count N] [--stop-on-failure] [--journal FILE]\n"
         "       [--output-dir DIR]   run COMMAND (identify, backup, upload, restore or service) "
         "on one\n"
         "                            device after another: wait for a device, run it, wait "
         "until it\n"
         "                            is taken out; until Ctrl-C, N devices, or with "
         "--stop-on-failure\n"
         "                            the first that failed; a record per device is appended to "
         "FILE;\n"
         "                            backups and safety copies go to DIR; a restore waits "
         "--settle S\n"
         "                            (default 10) after the plug-in and asks nothing\n"
         "  info FILE                 show a .rom's trailer and page count, or a .prmz's version "
         "word\n"
         "                            and area table\n"
         "  ports                     list the present ports, their device paths and names, and "
         "the\n"
         "                            one --auto picks\n"
         "\n"
         "Options:\n"
         "  --device PATH             the device at PATH (Linux: /dev/ttyACM0 or a pty; Windows: "
         "COM5)\n"
         "  --port N                  COMn (1..99) through the port table\n"
         "  --auto                    find the device's port automatically (the default)\n"
         "  --connect-timeout S       keep trying to reach the device for S seconds (default 30;\n"
         "                            0: until Ctrl-C); also the limit of a re-plug wait\n"
         "  --trace FILE              write a line per wire event to FILE (docs/trace.md)\n"
         "  --json                    print one JSON object on stdout at the end; texts that "
         "would\n"
         "                            go to stdout go to stderr instead\n"
         "  --help                    show this text\n"
         "  --version                 show the program's version\n"
         "\n"
         "Exit status: 0 done; 1 the job failed; 2 bad command line or input file refused;\n"
         "130 cancelled with Ctrl-C. A line: 0 every device done, 1 a device failed, 130 Ctrl-C.\n";
}

}  // namespace qv::cli
