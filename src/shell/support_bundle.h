#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/connection_facts.h"
#include "platform/folder_listing.h"
#include "platform/zip_writer.h"
#include "shell/connection_diagnosis.h"

namespace qv {

// How many of the newest traces, and of the journal's last records, the bundle takes.
inline constexpr size_t kBundleTraces = 5;
inline constexpr size_t kBundleJournalRecords = 50;

// What the support bundle is made of. Each front end fills in what it has; nothing else of the
// machine goes into the bundle.
struct BundleSources {
  std::vector<Finding> findings;
  std::string program;  // "quorvane", "quorvane-cli"
  platform::SystemDescription system;
  std::string ports_listing;  // the ports command's listing
  std::filesystem::path ini_file;
  std::filesystem::path trace_folder;  // the ini file's TraceFolder; empty: none
  std::filesystem::path journal;       // a production line's journal (--journal); empty: none
  // The folders whose settings files (.prmz) are listed by name, size and time, without their
  // contents: the backups' and the safety copies'.
  std::vector<std::filesystem::path> backup_folders;
  platform::ZonedTime now;
};

// The program's version, and the build it is (compiler, target, build type).
std::string ProgramVersion();
std::string ProgramBuild();

// The files of the bundle, in this order: diagnosis.txt and diagnosis.json, program.txt (name,
// version, build), system.txt (name, version, locale), ports.txt, the ini file as it is, the
// newest traces (traces/NAME), the journal's last records (journal-last.jsonl), files.txt (the
// settings files' names, sizes and times), and contents.txt saying what was taken and what was
// not there. A file that cannot be read is named in contents.txt with the system's reason.
std::vector<platform::ZipEntry> BundleEntries(const BundleSources& sources);

// Writes the bundle as one zip file, whole or not at all; the system's reason when it cannot.
std::error_code WriteBundle(const std::filesystem::path& path, const BundleSources& sources);

// "quorvane-report-2026-03-14.zip".
std::string BundleFileName(const platform::ZonedTime& now);

// The last count lines of a text, each with its line end. Pure.
std::string LastLines(const std::string& text, size_t count);

// The newest count files first, by the time they were last written (then by name). Pure.
std::vector<platform::ListedFile> NewestFiles(std::vector<platform::ListedFile> files,
                                              size_t count);

// One line per file: its path, size in bytes and local time "YYYY-MM-DD HH:MM:SS", separated by
// tabs. Pure.
std::string FileListingText(const std::vector<platform::ListedFile>& files);

}  // namespace qv
