#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "apps/cli/options.h"

namespace qv::cli {

// The commands an option belongs to, one bit per Command.
using CommandSet = uint32_t;

constexpr CommandSet Of(Command command) {
  return CommandSet{1} << static_cast<unsigned>(command);
}
template <typename... Commands>
constexpr CommandSet Of(Command first, Commands... rest) {
  return (Of(first) | ... | Of(rest));
}
// An option of the program rather than of a command: any command takes it.
constexpr CommandSet kEveryCommand = ~CommandSet{0};

// Fills the option's field of Options from its value (empty for an option that takes none).
// Returns the problem with a refused value, as it follows "option --name ", or nothing.
using OptionFill = std::string (*)(Options& options, std::string_view value);

// What an option asks for besides filling a field: help and version are answered at once.
enum class OptionAnswer { kNone, kHelp, kVersion };

// Options that exclude each other: a second one of a group is refused as it is read.
enum class OptionGroup { kNone, kPortChoice };

// One option of the command line: what the parser, the check of its place on the line and the
// usage text know of it.
struct OptionRow {
  std::string_view name = {};   // "--device"
  std::string_view alias = {};  // a short name ("-h"); empty: none
  // The name of its value in the usage text ("PATH", "S"); empty: it takes no value.
  std::string_view value = {};
  OptionFill fill = nullptr;  // null for an option that only answers
  CommandSet commands = kEveryCommand;
  // Why a line refuses the option when the command it runs takes it, as it follows
  // "option --name "; empty: a line takes it with its command.
  std::string_view not_in_line = {};
  bool repeatable = false;  // false: "option --name given twice"
  OptionGroup group = OptionGroup::kNone;
  OptionAnswer answer = OptionAnswer::kNone;
  // Its lines in the usage text's list of options (the program's own options); a command's
  // options are described with the command's usage.
  std::string_view help = {};

  constexpr bool TakesValue() const { return !value.empty(); }
  constexpr bool IsGlobal() const { return commands == kEveryCommand; }
  constexpr bool BelongsTo(Command command) const { return (commands & Of(command)) != 0; }
};

// Every option, the program's own first in the order of the usage text, then the commands'
// options in the order their misplacement is checked.
std::span<const OptionRow> OptionTable();

// The option named so (or by its short name); null when there is none.
const OptionRow* FindOption(std::string_view name);

}  // namespace qv::cli
