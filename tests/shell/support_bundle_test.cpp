// The support bundle: what it holds and what it leaves out, read back with Python's zipfile.

#include "shell/support_bundle.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// LastLines keeps the last count lines, adds a final line end when the text lacks one, returns
// everything when there are fewer lines, and counts blank lines.
TEST(SupportBundle, LastLinesOfAJournal) {
  struct Case {
    std::string text;
    size_t count;
    std::string last;
  };
  const Case cases[] = {
      {"a\nb\nc\n", 2, "b\nc\n"}, {"a\nb\nc", 2, "b\nc\n"}, {"a\nb\n", 5, "a\nb\n"}, {"", 3, ""},
      {"a\n", 1, "a\n"},          {"a\n\nb\n", 2, "\nb\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LastLines(c.text, c.count), c.last) << c.text;
  // Only the date fields of the given time appear in the file name.
  EXPECT_EQ(BundleFileName({2026, 3, 4, 23, 59, 0, 180}), "quorvane-report-2026-03-04.zip");
}

// Everything the bundle reads, laid out as a user's machine has it.
struct Machine {
  // Builds the ini file, trace folder, journal and one backup folder that the bundle reads.
  Machine() {
    fs::create_directories(traces);
    fs::create_directories(backups);
    test::WriteBytes(ini, "[Common]\nAuto=1\nTraceFolder=traces\n");
    const auto now = fs::file_time_type::clock::now();
    // Trace i is dated 8 - i days back, so backup-7 is one day old and the newest, and backup-1
    // seven days old and the oldest.
    for (int i = 1; i <= 7; ++i) {
      fs::path trace = traces / ("backup-" + std::to_string(i) + ".trace");
      test::WriteBytes(trace, "trace " + std::to_string(i) + "\n");
      fs::last_write_time(trace, now - std::chrono::hours(24 * (8 - i)));
    }
    std::string journal_text;
    // Sixty journal lines; the bundle keeps the last fifty, from device 11 to device 60.
    for (int i = 1; i <= 60; ++i)
      journal_text += "{\"device\":" + std::to_string(i) + "}\n";
    test::WriteBytes(journal, journal_text);
    // A settings file whose 4066 bytes must never enter the archive: only its name, size and time
    // are listed; notes.txt is not a settings file and is not listed at all.
    test::WriteBytes(backups / "2026_03_01_10_00.prmz", std::string(4066, 'S'));
    test::WriteBytes(backups / "notes.txt", "private");
  }
  BundleSources Sources() const {
    BundleSources s;
    s.findings = {{finding_code::kNoAnswer,
                   "Порт COM1 открывается, но МК не отвечает.",
                   {{"port", "/dev/ttyACM0"}, {"com", "COM1"}}}};
    s.program = "quorvane-cli";
    s.system = {"Debian GNU/Linux 12 (bookworm)", "Linux 6.1.0 x86_64", "ru_RU.UTF-8"};
    s.ports_listing = "COM1\t/dev/ttyACM0\tHoltek (COM1)\t-\t-\nauto\tCOM1\t/dev/ttyACM0\n";
    s.ini_file = ini;
    s.trace_folder = traces;
    s.journal = journal;
    // The second backup folder does not exist, so the bundle must report it as missing.
    s.backup_folders = {backups, dir / "no safety copies yet"};
    s.now = {2026, 3, 14, 15, 9, 26, 180};
    return s;
  }
  test::TempDir dir;
  fs::path ini = dir / "quorvane.ini";
  fs::path traces = dir / "traces";
  fs::path journal = dir / "line.jsonl";
  fs::path backups = dir / "Документы";
};

// The archive's entries as Python reads them: {name: bytes}.
std::map<std::string, std::string> Unpacked(const fs::path& zip, const fs::path& out) {
  // Extracts through Python so the archive is checked by a separate zip reader, with testzip
  // verifying every entry's checksum.
  fs::create_directories(out);
  const fs::path script = out / "unpack.py";
  test::WriteBytes(script,
                   "import sys, zipfile\n"
                   "z = zipfile.ZipFile(sys.argv[1])\n"
                   "assert z.testzip() is None\n"
                   "for n, i in enumerate(z.infolist()):\n"
                   "    open(sys.argv[2] + '/' + str(n), 'wb').write(z.read(i))\n"
                   "    print(i.filename)\n");
  const fs::path names = out / "names";
  // Paths are wrapped in single quotes for the shell, so they must not contain one; the printed
  // entry names go to the names file.
  int status = std::system(("python3 '" + script.string() + "' '" + zip.string() + "' '" +
                            out.string() + "' > '" + names.string() + "'")
                               .c_str());
  // A failed assert or a bad archive makes the script exit nonzero.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::map<std::string, std::string> entries;
  std::istringstream lines(test::ReadBytes(names));
  std::string name;
  // The line number matches the script's enumerate index, so entry n was written to the file named
  // n.
  for (int n = 0; std::getline(lines, name); ++n)
    entries[name] = test::ReadBytes(out / std::to_string(n));
  return entries;
}

TEST(SupportBundle, HoldsTheDiagnosisTheSystemAndTheNewestTracesAndNothingElse) {
  Machine m;
  const fs::path zip = m.dir / "quorvane-report-2026-03-14.zip";
  // WriteBundle returns false when the archive was written and true when it could not be.
  ASSERT_FALSE(WriteBundle(zip, m.Sources()));
  std::map<std::string, std::string> e = Unpacked(zip, m.dir / "out");

  std::vector<std::string> names;
  // The map is sorted, so the names are compared in sorted order, not archive order.
  for (const auto& [name, bytes] : e)
    names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "contents.txt", "diagnosis.json", "diagnosis.txt", "files.txt",
                       "journal-last.jsonl", "ports.txt", "program.txt", "quorvane.ini",
                       "system.txt", "traces/backup-3.trace", "traces/backup-4.trace",
                       "traces/backup-5.trace", "traces/backup-6.trace", "traces/backup-7.trace"}));
  auto json = nlohmann::json::parse(e["diagnosis.json"]);
  EXPECT_EQ(json[0]["code"], "no-answer");
  EXPECT_EQ(json[0]["facts"]["com"], "COM1");
  EXPECT_NE(e["diagnosis.txt"].find("no-answer\nПорт COM1"), std::string::npos);
  EXPECT_NE(e["program.txt"].find("version: " + ProgramVersion()), std::string::npos);
  EXPECT_EQ(e["system.txt"],
            "name: Debian GNU/Linux 12 (bookworm)\nversion: Linux 6.1.0 x86_64\nlocale: "
            "ru_RU.UTF-8\n");
  EXPECT_EQ(e["quorvane.ini"], test::ReadBytes(m.ini));
  EXPECT_EQ(e["traces/backup-7.trace"], "trace 7\n");
  EXPECT_EQ(e["journal-last.jsonl"].substr(0, 14), "{\"device\":11}\n");
  // Fifty line ends: the fifty lines kept from the journal.
  EXPECT_EQ(std::count(e["journal-last.jsonl"].begin(), e["journal-last.jsonl"].end(), '\n'), 50);
  // The settings files by name, size and time; their contents and other files stay home.
  EXPECT_NE(e["files.txt"].find("2026_03_01_10_00.prmz\t4066\t"), std::string::npos);
  EXPECT_EQ(e["files.txt"].find("notes.txt"), std::string::npos);
  // No entry holds a run of the settings file's S bytes, so none of its contents leaked.
  for (const auto& [name, bytes] : e)
    EXPECT_EQ(bytes.find("SSSS"), std::string::npos) << name;
  EXPECT_NE(e["contents.txt"].find("no safety copies yet"), std::string::npos)
      << "a folder that is not there is said so";
}

TEST(SupportBundle, AnArchiveThatCannotBeWrittenLeavesNothing) {
  Machine m;
  BundleSources sources = m.Sources();
  // Without a trace folder or journal the bundle still builds, noting the missing folder in its
  // last entry.
  sources.trace_folder.clear();
  sources.journal.clear();
  EXPECT_TRUE(WriteBundle(m.dir / "gone" / "report.zip", sources));
  // The failed write does not even create the missing target folder.
  EXPECT_FALSE(fs::exists(m.dir / "gone"));
  // BundleEntries builds the entries in memory without writing anything.
  std::vector<platform::ZipEntry> entries = BundleEntries(sources);
  EXPECT_NE(entries.back().bytes.find("no TraceFolder"), std::string::npos);
}

}  // namespace
}  // namespace qv
