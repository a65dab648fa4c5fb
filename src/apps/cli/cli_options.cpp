#include "apps/cli/cli_options.h"

#include <optional>
#include <string_view>
#include <vector>

#include "apps/cli/command_table.h"
#include "apps/cli/option_table.h"

namespace qv::cli {
namespace {

// "a, b and c": names joined as a sentence lists them, the last one after `last_word`.
std::string Listed(const std::vector<std::string_view>& names, std::string_view last_word) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " " + std::string(last_word) + " " : ", ";
    text += names[i];
  }
  return text;
}

// "identify, backup, upload, restore or service": the commands a line runs.
std::string LineCommands() {
  std::vector<std::string_view> names;
  for (const CommandRow& c : CommandTable()) {
    if (c.in_line) names.push_back(c.name);
  }
  return Listed(names, "or");
}

// "backup and service": the commands that take an option.
std::string CommandsTaking(CommandSet commands) {
  std::string names;
  for (const CommandRow& c : CommandTable()) {
    if (!(commands & Of(c.command))) continue;
    if (!names.empty()) names += " and ";
    names += c.name;
  }
  return names;
}

// "options --device, --port and --auto exclude each other; --port is one too many".
std::string GroupProblem(OptionGroup group, std::string_view one_too_many) {
  std::vector<std::string_view> names;
  for (const OptionRow& option : OptionTable()) {
    if (option.group == group) names.push_back(option.name);
  }
  return "options " + Listed(names, "and") + " exclude each other; " + std::string(one_too_many) +
         " is one too many";
}

// Walks the arguments and collects what they say; the checks that need the whole line come after.
class Parser {
 public:
  explicit Parser(const std::vector<std::string>& args)
      : args_(args), given_(OptionTable().size(), false) {}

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
      if (answer_ == OptionAnswer::kHelp) return ShowHelp{};
      if (answer_ == OptionAnswer::kVersion) return ShowVersion{};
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

  size_t IndexOf(const OptionRow& option) const {
    return static_cast<size_t>(&option - OptionTable().data());
  }

  bool Given(std::string_view name) const {
    const OptionRow* option = FindOption(name);
    return option && given_[IndexOf(*option)];
  }

  // Records that the option was given, refusing a second one of it or of its group.
  void Note(const OptionRow& option, std::string_view name) {
    if (option.group != OptionGroup::kNone) {
      for (const OptionRow& other : OptionTable()) {
        if (other.group == option.group && given_[IndexOf(other)]) {
          Fail(GroupProblem(option.group, name));
          break;
        }
      }
    } else if (given_[IndexOf(option)] && !option.repeatable) {
      Fail("option " + std::string(name) + " given twice");
    }
    given_[IndexOf(option)] = true;
  }

  void Option(std::string_view text) {
    std::optional<std::string_view> inline_value;
    if (size_t eq = text.find('='); eq != std::string_view::npos) {
      inline_value = text.substr(eq + 1);
      text = text.substr(0, eq);
    }
    const OptionRow* option = FindOption(text);
    if (inline_value && (!option || !option->TakesValue())) {
      Fail("option " + std::string(text) + " takes no value");
      return;
    }
    if (!option) {
      Fail("unknown option " + std::string(text));
      return;
    }
    if (option->answer != OptionAnswer::kNone) {
      answer_ = option->answer;
      return;
    }
    Note(*option, text);
    std::string value;
    if (option->TakesValue()) {
      auto v = Value(text, inline_value);
      if (!v) return;
      value = std::move(*v);
    }
    std::string problem = option->fill(options_, value);
    if (!problem.empty()) Fail("option " + std::string(text) + " " + problem);
  }

  // Takes the command's file names from the positional arguments after it; a line runs the
  // command on its device, with the fewest files the command takes.
  std::optional<std::string> TakeFiles(const CommandRow& run, const std::string& name,
                                       size_t first_file, bool in_line) {
    const size_t least = run.files.least;
    const size_t most = in_line ? least : run.files.most;
    size_t given = positional_.size() - first_file;
    if (given < least) return name + " needs a file name";
    if (given > most) {
      return "unexpected argument '" + positional_[first_file + most] + "' after " + name;
    }
    if (given >= 1) options_.file = positional_[first_file];
    if (given >= 2) options_.second_file = positional_[first_file + 1];
    return std::nullopt;
  }

  // The first option given that the command does not take. A line takes its own options and
  // those of the command it runs that have a place in a line.
  std::optional<std::string> Misplaced(const CommandRow& command, const CommandRow& run) const {
    for (const OptionRow& option : OptionTable()) {
      if (!given_[IndexOf(option)] || option.BelongsTo(command.command)) continue;
      std::string name = "option " + std::string(option.name);
      if (&run != &command && option.BelongsTo(run.command)) {
        if (option.not_in_line.empty()) continue;
        return name + " " + std::string(option.not_in_line);
      }
      return name + " belongs to " + CommandsTaking(option.commands);
    }
    return std::nullopt;
  }

  // The options that rule one another out, or need another, on the command that took them.
  std::optional<std::string> Combination() const {
    if (Given("--yes") && Given("--wait-replug")) {
      return "options --yes and --wait-replug exclude each other";
    }
    if (Given("--settle") && options_.command == Command::kRestore && !Given("--wait-replug")) {
      return "option --settle belongs to --wait-replug";
    }
    // A dry run writes nothing: there is nothing to read back, and no re-plug to wait for.
    for (const char* writing : {"--verify", "--wait-replug"}) {
      if (Given("--dry-run") && Given(writing)) {
        return "options --dry-run and " + std::string(writing) +
               " exclude each other: a dry run writes nothing";
      }
    }
    return std::nullopt;
  }

  ParseResult Finish() {
    if (positional_.empty()) return UsageError{"no command given"};
    const CommandRow* found = FindCommand(positional_[0]);
    if (!found) return UsageError{"unknown command '" + positional_[0] + "'"};
    options_.command = found->command;
    // A line runs another command: its files and options are that command's, and the line's.
    const CommandRow* run = found;
    std::string name(found->name);
    size_t first_file = 1;
    if (found->command == Command::kLine) {
      if (positional_.size() < 2) return UsageError{"line needs a command: " + LineCommands()};
      run = FindCommand(positional_[1]);
      if (!run || !run->in_line) {
        return UsageError{"line runs " + LineCommands() + ", not '" + positional_[1] + "'"};
      }
      options_.line_command = run->command;
      name += " " + std::string(run->name);
      first_file = 2;
    }
    if (auto problem = TakeFiles(*run, name, first_file, run != found)) {
      return UsageError{*problem};
    }
    if (auto problem = Misplaced(*found, *run)) return UsageError{*problem};
    if (auto problem = Combination()) return UsageError{*problem};
    return options_;
  }

  const std::vector<std::string>& args_;
  size_t index_ = 0;
  Options options_;
  std::vector<std::string> positional_;
  std::vector<bool> given_;  // by the option's place in the table
  bool options_ended_ = false;
  OptionAnswer answer_ = OptionAnswer::kNone;
  bool failed_ = false;
  std::string problem_;
};

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t start = 0;;) {
    size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

// One entry of the usage text: its term ("backup [--output FILE]", the last of its lines
// followed by the text when there is room) and its text, in the column beside it.
void AppendEntry(std::string& out, std::string_view term, std::string_view text) {
  constexpr size_t kColumn = 28;
  std::vector<std::string_view> term_lines = Lines(term);
  for (size_t i = 0; i + 1 < term_lines.size(); ++i) {
    out += "  " + std::string(term_lines[i]) + "\n";
  }
  std::string last = "  " + std::string(term_lines.back());
  out += last.size() < kColumn ? last + std::string(kColumn - last.size(), ' ')
                               : last + "\n" + std::string(kColumn, ' ');
  bool first = true;
  for (std::string_view line : Lines(text)) {
    if (!first) out += std::string(kColumn, ' ');
    out += std::string(line) + "\n";
    first = false;
  }
}

std::string BuildUsageText() {
  std::string out =
      "Usage: quorvane-cli [--device PATH | --port N | --auto] [--connect-timeout S]\n"
      "                    [--trace FILE] [--json] COMMAND [ARGS]\n"
      "\n"
      "Commands:\n";
  for (const CommandRow& command : CommandTable()) {
    for (const CommandUsage& usage : {command.usage, command.other_usage}) {
      if (!usage.synopsis.empty()) AppendEntry(out, usage.synopsis, usage.text);
    }
  }
  out += "\nOptions:\n";
  for (const OptionRow& option : OptionTable()) {
    if (!option.IsGlobal() || option.help.empty()) continue;
    std::string term(option.name);
    if (option.TakesValue()) term += " " + std::string(option.value);
    AppendEntry(out, term, option.help);
  }
  out +=
      "\n"
      "Exit status: 0 done; 1 the job failed; 2 bad command line or input file refused;\n"
      "130 cancelled with Ctrl-C. A line: 0 every device done, 1 a device failed, 130 Ctrl-C.\n"
      "diff: 0 same, 1 different, 2 trouble. restore --dry-run: 0 nothing would change,\n"
      "1 something would (or the restore would fail).\n";
  return out;
}

}  // namespace

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
  return Parser(args).Run();
}

const char* UsageText() {
  static const std::string text = BuildUsageText();
  return text.c_str();
}

}  // namespace qv::cli
