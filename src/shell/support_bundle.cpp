/*
 * Builds the support bundle: zip entries holding the diagnosis as text and JSON, the program's and
 * the system's facts, the ports listing, the ini file, the newest traces, the journal's last
 * records and a listing of settings files. BundleEntries feeds each source into a Bundle, which
 * stamps every entry with one time and names it in contents.txt. A source that cannot be read
 * leaves a note in contents.txt instead of failing the bundle. Finish must be the last call, since
 * it appends contents.txt and moves the entries out.
 */
#include "shell/support_bundle.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "jobs/file_io.h"
#include "platform/error_text.h"
#include "platform/file_read.h"
#include "shell/finding_report.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

std::string TimeText(const platform::ZonedTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

// The tuple compares field by field from the year down, so comparing keys orders the times
// chronologically.
auto TimeKey(const platform::ZonedTime& t) {
  return std::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

bool IsSettingsFile(const fs::path& path) {
  std::string extension = path.extension().string();
  // Lower-cased first, so ".PRMZ" and ".Prmz" count as settings files as well.
  std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
  return extension == ".prmz";
}

// Collects the entries and the lines of contents.txt.
class Bundle {
 public:
  explicit Bundle(const platform::ZonedTime& now) : now_(now) {}

  void Add(const std::string& name, std::string bytes) {
    entries_.push_back({name, std::move(bytes), now_});
    contents_ += name + "\n";
  }
  // A file of the machine, taken as it is, with the time it was written where known.
  void AddFile(const std::string& name, const fs::path& file, const char* what) {
    std::error_code ec;
    std::vector<uint8_t> bytes = platform::ReadFileContents(file, ec);
    // An unreadable file is left out of the bundle and only noted, with the system's reason.
    if (ec) {
      Note(std::string(what) + " " + PathText(file) + ": " + platform::ErrorText(ec));
      return;
    }
    Add(name, std::string(bytes.begin(), bytes.end()));
  }
  void Note(const std::string& line) { notes_ += "- " + line + "\n"; }

  std::vector<platform::ZipEntry> Finish() {
    // The notes follow the entry names after one blank line; contents.txt does not list itself.
    // After the move the entries are spent, so Finish is called once.
    entries_.push_back({"contents.txt", contents_ + (notes_.empty() ? "" : "\n" + notes_), now_});
    return std::move(entries_);
  }

 private:
  platform::ZonedTime now_;
  std::vector<platform::ZipEntry> entries_;
  std::string contents_;
  std::string notes_;
};

void AddTraces(Bundle& bundle, const fs::path& folder) {
  if (folder.empty()) {
    bundle.Note("no TraceFolder in the ini file: no traces");
    return;
  }
  std::error_code ec;
  std::vector<platform::ListedFile> traces = platform::ListFolder(folder, ec);
  if (ec) {
    bundle.Note("traces " + PathText(folder) + ": " + platform::ErrorText(ec));
    return;
  }
  // At most kBundleTraces traces, newest first, each stored under its bare file name in the
  // traces/ folder.
  for (const platform::ListedFile& trace : NewestFiles(std::move(traces), kBundleTraces))
    bundle.AddFile("traces/" + PathText(trace.path.filename()), trace.path, "trace");
}

void AddJournal(Bundle& bundle, const fs::path& journal) {
  // Without a journal path nothing is added and, unlike a missing trace folder, nothing is noted.
  if (journal.empty()) return;
  std::error_code ec;
  std::vector<uint8_t> bytes = platform::ReadFileContents(journal, ec);
  if (ec) {
    bundle.Note("journal " + PathText(journal) + ": " + platform::ErrorText(ec));
    return;
  }
  bundle.Add("journal-last.jsonl",
             LastLines(std::string(bytes.begin(), bytes.end()), kBundleJournalRecords));
}

std::string SettingsFiles(Bundle& bundle, const std::vector<fs::path>& folders) {
  std::string text;
  for (const fs::path& folder : folders) {
    std::error_code ec;
    std::vector<platform::ListedFile> files = platform::ListFolder(folder, ec);
    if (ec) {
      bundle.Note("folder " + PathText(folder) + ": " + platform::ErrorText(ec));
      continue;
    }
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const auto& file) { return !IsSettingsFile(file.path); }),
                files.end());
    // Only the .prmz files are kept, with no limit on their count; every readable folder's lines
    // are appended in the order of the folders.
    text += FileListingText(NewestFiles(std::move(files), SIZE_MAX));
  }
  return text;
}

}  // namespace

std::vector<platform::ZipEntry> BundleEntries(const BundleSources& sources) {
  Bundle bundle(sources.now);
  bundle.Add("diagnosis.txt", FindingsText(sources.findings));
  bundle.Add("diagnosis.json", JsonText(FindingsJson(sources.findings), 2) + "\n");
  bundle.Add("program.txt", "program: " + sources.program + "\nversion: " + ProgramVersion() +
                                "\nbuild: " + ProgramBuild() + "\n");
  bundle.Add("system.txt", "name: " + sources.system.name + "\nversion: " + sources.system.version +
                               "\nlocale: " + sources.system.locale + "\n");
  bundle.Add("ports.txt", sources.ports_listing);
  bundle.AddFile(PathText(sources.ini_file.filename()), sources.ini_file, "ini file");
  AddTraces(bundle, sources.trace_folder);
  AddJournal(bundle, sources.journal);
  // files.txt is added even when no folder could be listed; it is then empty.
  bundle.Add("files.txt", SettingsFiles(bundle, sources.backup_folders));
  return bundle.Finish();
}

std::error_code WriteBundle(const fs::path& path, const BundleSources& sources) {
  return platform::WriteZipFile(path, BundleEntries(sources));
}

// The name carries only the day, so two bundles made on the same day are offered the same name.
std::string BundleFileName(const platform::ZonedTime& now) {
  char name[64];
  std::snprintf(name, sizeof name, "quorvane-report-%04d-%02d-%02d.zip", now.year, now.month,
                now.day);
  return name;
}

// Walks back from the end, counting line ends. For "a\nb\nc\n" and count 2 the final '\n' is
// skipped, the break comes at the '\n' after "a" and the result is "b\nc\n". With fewer lines than
// count, or a count of 0, the whole text is returned.
std::string LastLines(const std::string& text, size_t count) {
  size_t start = text.size();
  if (start > 0 && text.back() == '\n') --start;  // the last line's own end
  for (size_t lines = 0; start > 0; --start) {
    if (text[start - 1] == '\n' && ++lines == count) break;
  }
  std::string last = text.substr(start);
  if (!last.empty() && last.back() != '\n') last += '\n';
  return last;
}

std::vector<platform::ListedFile> NewestFiles(std::vector<platform::ListedFile> files,
                                              size_t count) {
  // Newest first; equal times are ordered by path so the choice among them does not depend on the
  // listing's order.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    if (TimeKey(a.modified) != TimeKey(b.modified))
      return TimeKey(a.modified) > TimeKey(b.modified);
    return a.path < b.path;
  });
  if (files.size() > count) files.resize(count);
  return files;
}

std::string FileListingText(const std::vector<platform::ListedFile>& files) {
  std::string text;
  for (const platform::ListedFile& file : files)
    text += PathText(file.path) + "\t" + std::to_string(file.size) + "\t" +
            TimeText(file.modified) + "\n";
  return text;
}

}  // namespace qv
