// The man page and the bash completion name the program's commands and options by hand; these
// tests hold their lists to the tables the parser reads, so that a command or option added to
// the tables and not to them (or left in them after it went) is found here.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "apps/cli/command_table.h"
#include "apps/cli/option_table.h"

namespace qv::cli {
namespace {

using Names = std::set<std::string>;

std::string ReadText(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Every "--option" the text names.
Names OptionsNamedIn(const std::string& text) {
  static const std::regex kOption(R"(--[a-z][a-z-]*[a-z])");
  Names names;
  for (std::sregex_iterator it(text.begin(), text.end(), kOption), end; it != end; ++it) {
    names.insert(it->str());
  }
  return names;
}

Names WordsOf(const std::string& list) {
  std::istringstream in(list);
  Names words;
  for (std::string word; in >> word;)
    words.insert(word);
  return words;
}

Names TableCommands(bool only_in_line = false) {
  Names names;
  for (const CommandRow& c : CommandTable()) {
    if (!only_in_line || c.in_line) names.insert(std::string(c.name));
  }
  return names;
}

Names TableOptions(bool (*keep)(const OptionRow&)) {
  Names names;
  for (const OptionRow& o : OptionTable()) {
    if (keep(o)) names.insert(std::string(o.name));
  }
  return names;
}

// The options a command takes besides the program's own; for a line running `run`, those that
// the command takes and that have a place in a line.
Names OptionsOf(Command command, const Command* run = nullptr) {
  Names names;
  for (const OptionRow& o : OptionTable()) {
    if (o.IsGlobal()) continue;
    bool takes = run ? o.BelongsTo(*run) && !o.BelongsTo(command) && o.not_in_line.empty()
                     : o.BelongsTo(command);
    if (takes) names.insert(std::string(o.name));
  }
  return names;
}

// The man page without its escapes of "-": the words as a reader sees them.
class ManPage {
 public:
  ManPage() : text_(std::regex_replace(ReadText(QV_MAN_PAGE), std::regex(R"(\\-)"), "-")) {
    std::string section, tag;
    for (const std::string& line : LinesOf(text_)) {
      if (line.rfind(".SH ", 0) == 0) {
        section = line.substr(4);
        tag.clear();
      } else if (line == ".TP") {
        tag = "?";  // the next line is the item's tag
      } else if (tag == "?") {
        std::istringstream words(line);
        std::string macro;
        words >> macro >> tag;
        items_[section][tag] += line + "\n";
      } else if (!tag.empty()) {
        items_[section][tag] += line + "\n";
      }
    }
  }

  const std::string& Text() const { return text_; }
  // The items of a section (".TP" paragraphs) by the first word of their tag, their text joined.
  const std::map<std::string, std::string>& Items(const std::string& section) {
    return items_[section];
  }
  Names Tags(const std::string& section) {
    Names tags;
    for (const auto& [tag, text] : items_[section])
      tags.insert(tag);
    return tags;
  }

 private:
  std::string text_;
  std::map<std::string, std::map<std::string, std::string>> items_;
};

// The completion's lists: "local NAME='words'" and "local -A NAME=( [key]='words' ... )".
class Completion {
 public:
  Completion() : text_(ReadText(QV_COMPLETION)) {
    static const std::regex kList(R"(^\s*local (\w+)='([^']*)'\s*$)");
    static const std::regex kTable(R"(^\s*local -A (\w+)=\(\s*$)");
    static const std::regex kRow(R"(^\s*\[([\w-]+)\]='([^']*)'\s*$)");
    static const std::regex kPrevCase(R"(^\s*(--[a-z-]+(\s*\|\s*--[a-z-]+)*)\)\s*$)");
    std::string table;
    for (const std::string& line : LinesOf(text_)) {
      std::smatch m;
      if (std::regex_match(line, m, kList)) {
        lists_[m[1]] = WordsOf(m[2]);
      } else if (std::regex_match(line, m, kTable)) {
        table = m[1];
        tables_[table];
      } else if (!table.empty() && std::regex_match(line, m, kRow)) {
        tables_[table][m[1]] = WordsOf(m[2]);
      } else if (std::regex_match(line, m, kPrevCase)) {
        Names labels = OptionsNamedIn(m[1]);
        valued_cases_.insert(labels.begin(), labels.end());
      } else {
        table.clear();
      }
    }
  }

  const std::string& Text() const { return text_; }
  const Names& List(const std::string& name) { return lists_[name]; }
  // A row of a table; a command with no row has no options of its own there.
  Names Row(const std::string& table, const std::string& key) const {
    auto rows = tables_.find(table);
    if (rows == tables_.end()) return {};
    auto row = rows->second.find(key);
    return row == rows->second.end() ? Names{} : row->second;
  }
  Names Keys(const std::string& table) {
    Names keys;
    for (const auto& [key, words] : tables_[table])
      keys.insert(key);
    return keys;
  }
  // The options named by the labels of the cases that complete a value ("--trace | --output)").
  const Names& ValuedCases() const { return valued_cases_; }

 private:
  std::string text_;
  std::map<std::string, Names> lists_;
  std::map<std::string, std::map<std::string, Names>> tables_;
  Names valued_cases_;
};

bool IsGlobal(const OptionRow& o) {
  return o.IsGlobal();
}
bool TakesValue(const OptionRow& o) {
  return o.TakesValue();
}
bool Any(const OptionRow&) {
  return true;
}

TEST(PackagingLists, ManPageDescribesEveryCommandAndEveryProgramOption) {
  ManPage man;
  ASSERT_FALSE(man.Text().empty()) << QV_MAN_PAGE;
  EXPECT_EQ(man.Tags("COMMANDS"), TableCommands());
  EXPECT_EQ(man.Tags("OPTIONS"), TableOptions(&IsGlobal));
}

// A command's options are described with the command, and a line's with the commands it runs.
TEST(PackagingLists, ManPageNamesEachCommandsOptionsWithTheCommand) {
  ManPage man;
  const auto& items = man.Items("COMMANDS");
  for (const CommandRow& c : CommandTable()) {
    SCOPED_TRACE(std::string(c.name));
    ASSERT_TRUE(items.count(std::string(c.name)));
    Names named = OptionsNamedIn(items.at(std::string(c.name)));
    Names wanted = OptionsOf(c.command);
    if (c.command == Command::kLine) {
      for (const CommandRow& run : CommandTable()) {
        if (run.in_line) wanted.merge(OptionsOf(c.command, &run.command));
      }
    }
    for (const std::string& option : wanted)
      EXPECT_TRUE(named.count(option)) << option;
  }
}

TEST(PackagingLists, CompletionListsTheCommandsAndTheProgramsOptions) {
  Completion completion;
  ASSERT_FALSE(completion.Text().empty()) << QV_COMPLETION;
  EXPECT_EQ(completion.List("commands"), TableCommands());
  EXPECT_EQ(completion.List("line_commands"), TableCommands(/*only_in_line=*/true));
  EXPECT_EQ(completion.List("global"), TableOptions(&IsGlobal));
  // The words after these are their values, not commands or files; each value is completed.
  EXPECT_EQ(completion.List("valued"), TableOptions(&TakesValue));
  EXPECT_EQ(completion.ValuedCases(), TableOptions(&TakesValue));
}

TEST(PackagingLists, CompletionOffersEachCommandItsOptions) {
  Completion completion;
  Names with_options, in_line_with_options;
  for (const CommandRow& c : CommandTable()) {
    SCOPED_TRACE(std::string(c.name));
    Names wanted = OptionsOf(c.command);
    EXPECT_EQ(completion.Row("command_options", std::string(c.name)), wanted);
    if (!wanted.empty()) with_options.insert(std::string(c.name));
    if (!c.in_line) continue;
    Names in_line = OptionsOf(Command::kLine, &c.command);
    EXPECT_EQ(completion.Row("line_options", std::string(c.name)), in_line);
    if (!in_line.empty()) in_line_with_options.insert(std::string(c.name));
  }
  // No row for a command the tables do not have.
  EXPECT_EQ(completion.Keys("command_options"), with_options);
  EXPECT_EQ(completion.Keys("line_options"), in_line_with_options);
}

// Neither names an option the program does not take; the man page names quorvane-devsim's
// --replay where it says what reads a trace.
TEST(PackagingLists, NeitherNamesAnOptionTheTablesDoNotHave) {
  Names known = TableOptions(&Any);
  Names in_man = OptionsNamedIn(ManPage().Text());
  in_man.erase("--replay");
  for (const std::string& option : in_man)
    EXPECT_TRUE(known.count(option)) << "man: " << option;
  for (const std::string& option : OptionsNamedIn(Completion().Text())) {
    EXPECT_TRUE(known.count(option)) << "completion: " << option;
  }
}

}  // namespace
}  // namespace qv::cli
