#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "apps/cli/json_result.h"
#include "platform/local_time.h"
#include "shell/ports_listing.h"

namespace qv::platform {
class OutputFile;
}

namespace qv::cli {

// The journal of a production line: one JSON object on one line per device, and one per run at
// its end (docs/json.md). Its format is written down here once, for the line that writes it and
// for the tests and tools that read it.

// One device of a line.
struct DeviceRecord {
  platform::ZonedTime time;  // when its job ended
  int64_t pid = 0;           // the line process
  uint32_t sequence = 0;     // the device's number in the run, from 1
  // Where it was served (DescribePort): the port's number (0: none in the port table), its
  // device path, and its USB entry's name, socket and serial number; an empty text is null in
  // the record, and the friendly name is not written.
  PortRow port;
  std::vector<WrittenFile> files;
  // What --json would say of the job on this device; elapsed_ms is the device's time, from its
  // first answer to the end of its job.
  CommandResult result;
  int exit_status = 0;
  int64_t elapsed_ms = 0;
};

// The end of a line's run.
struct SummaryRecord {
  platform::ZonedTime time;
  int64_t pid = 0;
  std::string command;  // the line's command: "backup", "upload", ...
  uint32_t devices = 0;
  uint32_t done = 0;
  uint32_t failed = 0;
  int64_t elapsed_ms = 0;    // the whole run
  bool interrupted = false;  // ended by Ctrl-C
};

// "2026-02-03T09:05:07+03:00": ISO 8601, local time with its offset from UTC.
std::string IsoLocalTime(const platform::ZonedTime& time);

// The records as JSON objects, and as such an object on one line with the line end.
nlohmann::ordered_json DeviceRecordObject(const DeviceRecord& record);
nlohmann::ordered_json SummaryRecordObject(const SummaryRecord& record);
std::string RenderDeviceRecord(const DeviceRecord& record);
std::string RenderSummaryRecord(const SummaryRecord& record);

// A journal file that any number of line processes append to at the same time: each record is
// one write at the file's end, so records never tear or mix.
class Journal {
 public:
  // Opens (creating, never shortening) the file; null with the system's reason in ec.
  static std::unique_ptr<Journal> Open(const std::filesystem::path& path, std::error_code& ec);
  ~Journal();

  std::error_code Write(const DeviceRecord& record);
  std::error_code Write(const SummaryRecord& record);
  const std::filesystem::path& Path() const { return path_; }

 private:
  Journal(std::filesystem::path path, std::unique_ptr<platform::OutputFile> file);

  std::filesystem::path path_;
  std::unique_ptr<platform::OutputFile> file_;
};

}  // namespace qv::cli
