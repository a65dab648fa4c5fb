/*
 * Checks ParseCommandLine, which turns an argument list into a variant: in these tests it holds
 * Options for a good line, a UsageError with its problem text and JSON flag for a bad one, or
 * ShowHelp or ShowVersion. Each test is a table of argument lists run through the parser one by
 * one. Accepted lines are checked field by field against expected values, and refused lines are
 * checked for a fragment of the problem text. The last test checks the rows of OptionTable
 * directly. The tests share no state, and no test depends on another's order.
 */
#include "apps/cli/cli_options.h"

#include <gtest/gtest.h>

#include "apps/cli/option_table.h"

namespace qv::cli {
namespace {

// One accepted argument list and the Options the parser should produce for it. Only the fields
// that ExpectSame compares take part, so other fields of expected may hold anything.
struct Accepted {
  std::vector<std::string> args;
  Options expected;
};

// Builds the expected Options from positional parameters whose defaults are what an unadorned line
// yields: automatic port choice, no device, port 0 and a 30000 ms connect timeout. Because the
// parameters are positional, a case that sets only output must still spell out every earlier one,
// as in Make(C::kBackup, P::kAuto, {}, 0, 30000, {}, false, "a.prmz").
Options Make(Command command, PortChoice choice = PortChoice::kAuto, std::string device = {},
             int port = 0, int64_t timeout_ms = 30000, std::string file = {}, bool yes = false,
             std::string output = {}) {
  // Fields not set here keep the Options defaults. ExpectSame also compares no_safety_copy and
  // verify, so those defaults must equal what the parser leaves when neither option is given.
  Options o;
  o.command = command;
  o.port_choice = choice;
  o.device_path = std::move(device);
  o.port_number = port;
  o.connect_timeout_ms = timeout_ms;
  o.file = std::move(file);
  o.assume_yes = yes;
  o.output = std::move(output);
  return o;
}

// Compares ten fields: command, port choice, device path, port number, timeout, file, yes, output,
// no-safety-copy and verify. The line, trace, json, settle and area fields are left to the other
// tests below.
void ExpectSame(const Options& got, const Options& want) {
  EXPECT_EQ(got.command, want.command);
  EXPECT_EQ(got.port_choice, want.port_choice);
  EXPECT_EQ(got.device_path, want.device_path);
  EXPECT_EQ(got.port_number, want.port_number);
  EXPECT_EQ(got.connect_timeout_ms, want.connect_timeout_ms);
  EXPECT_EQ(got.file, want.file);
  EXPECT_EQ(got.assume_yes, want.assume_yes);
  EXPECT_EQ(got.output, want.output);
  EXPECT_EQ(got.no_safety_copy, want.no_safety_copy);
  EXPECT_EQ(got.verify, want.verify);
}

TEST(ParseCommandLine, AcceptsEveryCommandAndOptionForm) {
  using C = Command;
  using P = PortChoice;
  // Connect timeouts are read as seconds and stored as milliseconds: "1.5" gives 1500, "0.25"
  // gives 250, and "0" stays 0. Options given with a space and with "=" must parse alike.
  const std::vector<Accepted> cases = {
      {{"identify"}, Make(C::kIdentify)},
      {{"--auto", "identify"}, Make(C::kIdentify)},
      {{"--device", "/dev/pts/3", "identify"}, Make(C::kIdentify, P::kDevice, "/dev/pts/3")},
      {{"--device=/dev/ttyACM0", "ports"}, Make(C::kPorts, P::kDevice, "/dev/ttyACM0")},
      {{"--port", "99", "identify"}, Make(C::kIdentify, P::kNumber, {}, 99)},
      {{"--port=1", "identify"}, Make(C::kIdentify, P::kNumber, {}, 1)},
      {{"--connect-timeout", "0", "identify"}, Make(C::kIdentify, P::kAuto, {}, 0, 0)},
      {{"--connect-timeout=1.5", "identify"}, Make(C::kIdentify, P::kAuto, {}, 0, 1500)},
      {{"--connect-timeout", "0.25", "identify"}, Make(C::kIdentify, P::kAuto, {}, 0, 250)},
      {{"backup"}, Make(C::kBackup)},
      {{"backup", "--output", "a.prmz"},
       Make(C::kBackup, P::kAuto, {}, 0, 30000, {}, false, "a.prmz")},
      {{"service", "fw.rom", "--output=s.prmz"},
       Make(C::kService, P::kAuto, {}, 0, 30000, "fw.rom", false, "s.prmz")},
      {{"upload", "fw.rom"}, Make(C::kUpload, P::kAuto, {}, 0, 30000, "fw.rom")},
      {{"restore", "s.prmz", "--yes"}, Make(C::kRestore, P::kAuto, {}, 0, 30000, "s.prmz", true)},
      {{"info", "x.rom"}, Make(C::kInfo, P::kAuto, {}, 0, 30000, "x.rom")},
      // Global options may follow the command, and "--" lets a file name start with a dash.
      {{"upload", "fw.rom", "--device", "/dev/x"},
       Make(C::kUpload, P::kDevice, "/dev/x", 0, 30000, "fw.rom")},
      {{"info", "--", "--odd.rom"}, Make(C::kInfo, P::kAuto, {}, 0, 30000, "--odd.rom")},
  };
  // SCOPED_TRACE prints the argument list, so a failure names the case that broke. The ASSERT
  // below stops before std::get<Options>, which would throw on a UsageError, and it reports that
  // error's problem text instead.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ParseResult r = ParseCommandLine(c.args);
    ASSERT_TRUE(std::holds_alternative<Options>(r)) << std::get<UsageError>(r).problem;
    ExpectSame(std::get<Options>(r), c.expected);
  }
}

// Each refused case names only a part of the expected problem text, matched with find. A longer or
// reworded message therefore still passes as long as that part stays in it.
TEST(ParseCommandLine, RefusesBadLinesWithTheirProblem) {
  struct Refused {
    std::vector<std::string> args;
    std::string problem_part;
  };
  // The rules shown here: a port must be 1 to 99, so "0", "100" and "3x" are refused. A timeout
  // that is negative, has more than three decimals ("1.2345") or is too large is refused. An
  // option given twice, or one that belongs to another command, is refused. When a line has
  // several problems, only the first one read is reported.
  const std::vector<Refused> cases = {
      {{}, "no command"},
      {{"flash"}, "unknown command 'flash'"},
      {{"--device", "/dev/a", "--port", "2", "identify"}, "exclude each other"},
      {{"--auto", "--device", "/dev/a", "identify"}, "exclude each other"},
      {{"--port", "0", "identify"}, "1 to 99"},
      {{"--port", "100", "identify"}, "1 to 99"},
      {{"--port", "3x", "identify"}, "1 to 99"},
      {{"--device"}, "needs a value"},
      {{"--device=", "identify"}, "needs a device path"},
      {{"--connect-timeout", "-1", "identify"}, "seconds"},
      {{"--connect-timeout", "1.2345", "identify"}, "seconds"},
      {{"--connect-timeout", "9999999999", "identify"}, "seconds"},
      {{"--connect-timeout", "1", "--connect-timeout", "2", "identify"}, "given twice"},
      {{"upload"}, "needs a file name"},
      {{"restore"}, "needs a file name"},
      {{"info", "a.rom", "b.rom"}, "unexpected argument 'b.rom'"},
      {{"identify", "now"}, "unexpected argument 'now'"},
      {{"upload", "fw.rom", "--output", "x"}, "--output belongs to backup"},
      {{"backup", "--yes"}, "--yes belongs to restore"},
      {{"restore", "s.prmz", "--yes", "--yes"}, "given twice"},
      {{"--auto=1", "identify"}, "takes no value"},
      {{"--trace", "a", "--trace", "b", "identify"}, "given twice"},
      {{"--trace=", "identify"}, "needs a file name"},
      {{"--json=yes", "identify"}, "takes no value"},
      {{"backup", "--wait-replug"}, "--wait-replug belongs to restore"},
      {{"restore", "s.prmz", "--wait-replug", "--yes"}, "exclude each other"},
      {{"restore", "s.prmz", "--settle", "3"}, "--settle belongs to --wait-replug"},
      {{"restore", "s.prmz", "--wait-replug", "--settle", "soon"}, "seconds"},
      {{"-x", "identify"}, "unknown option -x"},
      {{"restore", "s.prmz", "--no-safety-copy", "--yes"}, "--no-safety-copy belongs to upload"},
      {{"upload", "fw.rom", "--verify"}, "--verify belongs to restore"},
      {{"backup", "--settle", "1"}, "--settle belongs to restore and service"},
      {{"service"}, "service needs a file name"},
      {{"service", "fw.rom", "--wait-replug"}, "--wait-replug belongs to restore"},
      {{"service", "fw.rom", "--yes"}, "--yes belongs to restore"},
      {{"line"}, "line needs a command: identify, backup, upload, restore, diff or service"},
      {{"line", "ports"},
       "line runs identify, backup, upload, restore, diff or service, not 'ports'"},
      {{"line", "line", "backup"}, "not 'line'"},
      {{"line", "upload"}, "line upload needs a file name"},
      {{"line", "backup", "now"}, "unexpected argument 'now' after line backup"},
      {{"line", "backup", "--output", "a.prmz"}, "name their folder with --output-dir"},
      {{"line", "restore", "s.prmz", "--yes"}, "--yes has no place in a line"},
      {{"line", "restore", "s.prmz", "--wait-replug"}, "--wait-replug has no place in a line"},
      {{"line", "backup", "--settle", "1"}, "--settle belongs to restore and service"},
      {{"line", "backup", "--verify"}, "--verify belongs to restore"},
      {{"backup", "--count", "2"}, "--count belongs to line"},
      {{"identify", "--output-dir", "out"}, "--output-dir belongs to line"},
      {{"service", "fw.rom", "--stop-on-failure"}, "--stop-on-failure belongs to line"},
      {{"line", "backup", "--count", "0"}, "a number of devices (1 or more), not '0'"},
      {{"line", "backup", "--count", "-3"}, "a number of devices"},
      {{"line", "backup", "--count", "1", "--count", "2"}, "given twice"},
      {{"line", "backup", "--journal="}, "--journal needs a file name"},
      {{"line", "backup", "--output-dir", ""}, "--output-dir needs a folder"},
      // A second port choice is refused as it is read, the whole group named.
      {{"--port", "1", "--port", "2", "identify"},
       "options --device, --port and --auto exclude each other; --port is one too many"},
      {{"--auto", "--auto", "identify"}, "--auto is one too many"},
      {{"--port"}, "option --port needs a value"},
      // A value given to an option that takes none, or that is unknown, is the problem named.
      {{"--bogus=1", "identify"}, "option --bogus takes no value"},
      {{"-h=1"}, "option -h takes no value"},
      // The first problem is the one reported.
      {{"--connect-timeout", "1", "--connect-timeout", "x", "identify"}, "given twice"},
      {{"backup", "--yes", "--count", "2"}, "option --yes belongs to restore"},
      {{"restore", "s.prmz", "--settle", "1", "--settle", "2", "--wait-replug"},
       "option --settle given twice"},
      {{"info", "x.rom", "--settle", "1", "--verify"}, "--settle belongs to restore and service"},
      {{"ports", "--output", "x"}, "option --output belongs to backup and service"},
      {{"line", "service", "fw.rom", "--output", "x"}, "name their folder with --output-dir"},
      {{"line", "restore", "s.prmz", "--yes", "--wait-replug"}, "--yes has no place in a line"},
      {{"line", "upload", "fw.rom", "--no-safety-copy", "--no-safety-copy"},
       "option --no-safety-copy given twice"},
      {{"line", "backup", "--count", "1234567890"}, "a number of devices"},
      // diff takes one or two files; a line compares each device with one.
      {{"diff"}, "diff needs a file name"},
      {{"diff", "a.prmz", "b.prmz", "c.prmz"}, "unexpected argument 'c.prmz' after diff"},
      {{"line", "diff", "a.prmz", "b.prmz"}, "unexpected argument 'b.prmz' after line diff"},
      {{"line", "diff"}, "line diff needs a file name"},
      {{"diff", "a.prmz", "--yes"}, "--yes belongs to restore"},
      {{"diff", "a.prmz", "--areas", "2"}, "--areas belongs to restore"},
      // A list of areas is refused as it is read, in the restore's own words.
      {{"restore", "s.prmz", "--yes", "--areas", "0"}, "refused: Неверный список областей \"0\""},
      {{"restore", "s.prmz", "--yes", "--areas", "1,x"}, "нужны номера областей от 1"},
      {{"restore", "s.prmz", "--yes", "--areas=2,,3"}, "нужны номера областей от 1"},
      {{"restore", "s.prmz", "--yes", "--areas", "3,3"}, "номер области повторяется"},
      {{"restore", "s.prmz", "--yes", "--areas="}, "нужны номера областей от 1"},
      {{"restore", "s.prmz", "--areas", "1", "--areas", "2"}, "option --areas given twice"},
      // A dry run writes nothing: nothing to read back, no re-plug to wait for, no place in a
      // line, which has diff for it.
      {{"restore", "s.prmz", "--dry-run", "--verify"},
       "options --dry-run and --verify exclude each other"},
      {{"restore", "s.prmz", "--wait-replug", "--dry-run"},
       "options --dry-run and --wait-replug exclude each other"},
      {{"line", "restore", "s.prmz", "--dry-run"}, "run line diff FILE"},
      {{"backup", "--dry-run"}, "--dry-run belongs to restore"},
  };
  // Checking the variant first means a line that parses as Options or help fails this ASSERT
  // rather than throwing inside std::get.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ParseResult r = ParseCommandLine(c.args);
    ASSERT_TRUE(std::holds_alternative<UsageError>(r));
    EXPECT_NE(std::get<UsageError>(r).problem.find(c.problem_part), std::string::npos)
        << std::get<UsageError>(r).problem;
  }
}

// A line takes its command with that command's files and options, and its own options, anywhere
// on the line.
TEST(ParseCommandLine, ALineTakesItsCommandAndItsOwnOptions) {
  // A case leaves count at 0 and settle_ms at 10000 when the line gives neither. flag stands for
  // whichever of --verify or --no-safety-copy the case uses, since no case uses both.
  struct Case {
    std::vector<std::string> args;
    Command line_command;
    std::string file;
    uint32_t count = 0;
    bool stop_on_failure = false;
    std::string journal = {};
    std::string output_dir = {};
    int64_t settle_ms = 10000;
    bool flag = false;  // --verify (restore), --no-safety-copy (upload)
  };
  using C = Command;
  // Line options may come before "line" itself, as with "--count 5". The "=" form works too
  // ("--count=100"), and "--settle 0.5" becomes 500 ms. A settle option placed before the file
  // name still leaves the file as the command's argument.
  const std::vector<Case> cases = {
      {{"line", "identify"}, C::kIdentify, ""},
      {{"--count", "5", "line", "backup", "--journal", "j.jsonl", "--output-dir=out"},
       C::kBackup,
       "",
       5,
       false,
       "j.jsonl",
       "out"},
      {{"line", "upload", "fw.rom", "--stop-on-failure", "--no-safety-copy", "--count=100"},
       C::kUpload,
       "fw.rom",
       100,
       true,
       "",
       "",
       10000,
       true},
      {{"line", "restore", "--settle", "0.5", "s.prmz", "--verify"},
       C::kRestore,
       "s.prmz",
       0,
       false,
       "",
       "",
       500,
       true},
      {{"line", "service", "fw.rom", "--settle", "2"},
       C::kService,
       "fw.rom",
       0,
       false,
       "",
       "",
       2000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ParseResult r = ParseCommandLine(c.args);
    ASSERT_TRUE(std::holds_alternative<Options>(r)) << std::get<UsageError>(r).problem;
    const Options& o = std::get<Options>(r);
    EXPECT_EQ(o.command, C::kLine);
    EXPECT_EQ(o.line_command, c.line_command);
    EXPECT_EQ(o.file, c.file);
    EXPECT_EQ(o.count, c.count);
    EXPECT_EQ(o.stop_on_failure, c.stop_on_failure);
    EXPECT_EQ(o.journal_file, c.journal);
    EXPECT_EQ(o.output_dir, c.output_dir);
    EXPECT_EQ(o.settle_ms, c.settle_ms);
    // The check ORs the two flags, so a case expecting flag true passes with either set.
    // assume_yes must stay false, because --yes is refused in a line.
    EXPECT_EQ(o.verify || o.no_safety_copy, c.flag);
    EXPECT_FALSE(o.assume_yes);
  }
}

// The options that come with some commands, anywhere on the line.
TEST(ParseCommandLine, TraceJsonAndCommandOptionsAnywhereOnTheLine) {
  // The trace file, JSON switch, wait-replug and settle time that the parser must record.
  // settle_ms is 10000 whenever --settle is absent.
  struct Case {
    std::vector<std::string> args;
    std::string trace;
    bool json;
    bool wait_replug;
    int64_t settle_ms;
    bool no_safety_copy = false;
    bool verify = false;
  };
  // "--settle 0" is kept as 0 ms and "--settle=2.5" becomes 2500. service accepts --settle without
  // --wait-replug, whereas restore is refused that (see the refused table).
  const std::vector<Case> cases = {
      {{"--trace", "t.txt", "identify"}, "t.txt", false, false, 10000},
      {{"identify", "--trace=t.txt", "--json"}, "t.txt", true, false, 10000},
      {{"restore", "s.prmz", "--wait-replug"}, "", false, true, 10000},
      {{"--json", "restore", "--settle", "0", "s.prmz", "--wait-replug"}, "", true, true, 0},
      {{"restore", "s.prmz", "--wait-replug", "--settle=2.5"}, "", false, true, 2500},
      {{"upload", "fw.rom", "--no-safety-copy"}, "", false, false, 10000, true},
      {{"restore", "s.prmz", "--yes", "--verify"}, "", false, false, 10000, false, true},
      {{"restore", "--verify", "s.prmz", "--wait-replug", "--settle", "0"},
       "",
       false,
       true,
       0,
       false,
       true},
      {{"service", "fw.rom", "--settle", "2"}, "", false, false, 2000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ParseResult r = ParseCommandLine(c.args);
    ASSERT_TRUE(std::holds_alternative<Options>(r)) << std::get<UsageError>(r).problem;
    const Options& o = std::get<Options>(r);
    EXPECT_EQ(o.trace_file, c.trace);
    EXPECT_EQ(o.json, c.json);
    EXPECT_EQ(o.wait_replug, c.wait_replug);
    EXPECT_EQ(o.settle_ms, c.settle_ms);
    EXPECT_EQ(o.no_safety_copy, c.no_safety_copy);
    EXPECT_EQ(o.verify, c.verify);
  }
}

// diff with one file or two, and the restore limited to areas or run dry, in a line too.
TEST(ParseCommandLine, DiffAndTheRestoresAreasAndDryRun) {
  // The fields that diff, area lists and dry runs fill. AreaList is compared with ==, so each
  // expected list must have the parsed order and contents exactly.
  struct Case {
    std::vector<std::string> args;
    Command command;
    std::string file;
    std::string second_file;
    AreaList areas = {};
    bool dry_run = false;
    bool assume_yes = false;
  };
  using C = Command;
  // diff with one file leaves second_file empty. In a line, command is kLine and diff's single
  // reference file goes into file. An area list written "3, 1" is stored ascending as {1, 3}.
  const std::vector<Case> cases = {
      {{"diff", "a.prmz"}, C::kDiff, "a.prmz", ""},
      {{"--device", "/dev/x", "diff", "a.prmz", "b.prmz", "--json"}, C::kDiff, "a.prmz", "b.prmz"},
      {{"line", "diff", "ref.prmz", "--count", "3"}, C::kLine, "ref.prmz", ""},
      // The list in any order, spaces around its numbers allowed: ascending, each once.
      {{"restore", "s.prmz", "--yes", "--areas", "3, 1"},
       C::kRestore,
       "s.prmz",
       "",
       {1, 3},
       false,
       true},
      {{"restore", "--areas=2", "s.prmz", "--dry-run"}, C::kRestore, "s.prmz", "", {2}, true},
      // --yes answers a question a dry run does not ask: taken, so that a restore's line can be
      // run dry by adding --dry-run.
      {{"restore", "s.prmz", "--dry-run", "--yes"}, C::kRestore, "s.prmz", "", {}, true, true},
      {{"line", "restore", "s.prmz", "--areas", "1,2"}, C::kLine, "s.prmz", "", {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ParseResult r = ParseCommandLine(c.args);
    ASSERT_TRUE(std::holds_alternative<Options>(r)) << std::get<UsageError>(r).problem;
    const Options& o = std::get<Options>(r);
    EXPECT_EQ(o.command, c.command);
    EXPECT_EQ(o.file, c.file);
    EXPECT_EQ(o.second_file, c.second_file);
    EXPECT_EQ(o.areas, c.areas);
    EXPECT_EQ(o.dry_run, c.dry_run);
    EXPECT_EQ(o.assume_yes, c.assume_yes);
  }
}

// A bad line that asked for JSON gets its answer as JSON, wherever --json stands on it: before
// the problem, after it (the rest of the line is not parsed), or in a line whose whole is wrong.
TEST(ParseCommandLine, UsageErrorAsksForJsonWhereverJsonStands) {
  // Only the json flag of the UsageError is checked here, not its problem text.
  struct Case {
    std::vector<std::string> args;
    bool json;
  };
  // "--json" counts even after the problem and even when given twice. "--device" with no value and
  // "flash --port 100" never give --json, so the flag is false. After "--", "--json" is a file
  // name. In "--trace --json", "--json" is taken as the refused second --trace's value, so it does
  // not set the flag.
  const std::vector<Case> cases = {
      {{"--json", "flash"}, true},
      {{"flash", "--json"}, true},
      {{"--port", "100", "--json", "identify"}, true},
      {{"--connect-timeout", "soon", "identify", "--json"}, true},
      {{"--device"}, false},
      {{"--bogus", "identify", "--json", "--json"}, true},
      {{"flash", "--port", "100"}, false},
      {{"--port", "100", "info", "--", "--json"}, false},
      // A refused option's value is its value, not an option.
      {{"--trace", "a", "--trace", "--json", "identify"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ParseResult r = ParseCommandLine(c.args);
    ASSERT_TRUE(std::holds_alternative<UsageError>(r));
    EXPECT_EQ(std::get<UsageError>(r).json, c.json);
  }
}

// Help is answered as soon as it is read: "--help --port 100" yields ShowHelp, not the port-range
// UsageError that the later option would otherwise cause. "-h" after a command counts as well.
TEST(ParseCommandLine, HelpAndVersionAreAnsweredAtOnce) {
  EXPECT_TRUE(std::holds_alternative<ShowHelp>(ParseCommandLine({"--help"})));
  EXPECT_TRUE(std::holds_alternative<ShowHelp>(ParseCommandLine({"upload", "-h"})));
  EXPECT_TRUE(std::holds_alternative<ShowHelp>(ParseCommandLine({"--help", "--port", "100"})));
  EXPECT_TRUE(std::holds_alternative<ShowVersion>(ParseCommandLine({"--version"})));
}

// Every row of the option table fills a field or answers at once (--help, --version), and the
// program's own options have help text for the usage text while a command's are described with
// its command.
TEST(OptionTable, EveryRowFillsOrAnswersAndHasHelpExactlyWhenItIsTheProgramsOwn) {
  // Two bools compared with EXPECT_NE must differ. For each row, either fill is set or answer is
  // something other than kNone, but not both and not neither. Likewise, a row has help text
  // exactly when IsGlobal is true.
  for (const OptionRow& o : OptionTable()) {
    SCOPED_TRACE(o.name);
    EXPECT_NE(o.fill != nullptr, o.answer != OptionAnswer::kNone);
    EXPECT_NE(o.IsGlobal(), o.help.empty());
  }
}

}  // namespace
}  // namespace qv::cli
