/*
 * Renders journal records as single JSON lines and appends them to one file. Every record object
 * starts with the Head fields. A device record then adds its port facts, merges in the same result
 * object --json gives, and ends with the written files; a summary record adds the line's counts
 * and pace. ordered_json keeps the fields in the order they are set. Journal::Open opens the file
 * for appending, and each Write renders one record and returns the file's error code.
 */
#include "apps/cli/journal.h"

#include <cstdio>
#include <cstdlib>

#include "platform/output_file.h"
#include "platform/port_name.h"

namespace qv::cli {
namespace {

using json = nlohmann::ordered_json;

json Files(const std::vector<WrittenFile>& files) {
  json list = json::array();
  for (const WrittenFile& f : files)
    list.push_back({{"kind", f.kind}, {"path", f.path}});
  return list;
}

// The fields every record leads with: what it is, when, and which process wrote it.
json Head(const char* kind, const platform::ZonedTime& time, int64_t pid) {
  return {{"record", kind}, {"time", IsoLocalTime(time)}, {"pid", pid}};
}

}  // namespace

std::string IsoLocalTime(const platform::ZonedTime& t) {
  // The sign is chosen apart from the absolute offset, so -90 minutes gives "-01:30" rather than
  // negative fields, and 180 gives "+03:00".
  const int offset = std::abs(t.utc_offset_minutes);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", t.year, t.month,
                t.day, t.hour, t.minute, t.second, t.utc_offset_minutes < 0 ? '-' : '+',
                offset / 60, offset % 60);
  return text;
}

json DeviceRecordObject(const DeviceRecord& r) {
  json out = Head("device", r.time, r.pid);
  out["sequence"] = r.sequence;
  // Port number 0 is written as null; any other number as the system's name for that port.
  out["port"] = r.port.number ? json(platform::ComName(r.port.number)) : json(nullptr);
  out["path"] = TextOrNull(r.port.path);
  out["socket"] = TextOrNull(r.port.socket);
  out["instance"] = TextOrNull(r.port.instance);
  out["serial_number"] = TextOrNull(r.port.serial_number);
  // The fields of --json follow, in their own order; "files" closes the record.
  const json result = ResultObject(r.result, r.exit_status, r.elapsed_ms);
  // update puts the result's fields after the port fields and replaces any key the two objects
  // share with the result's value.
  out.update(result);
  out["files"] = Files(r.files);
  return out;
}

json SummaryRecordObject(const SummaryRecord& r) {
  json out = Head("summary", r.time, r.pid);
  out["command"] = r.command;
  out["devices"] = r.devices;
  out["done"] = r.done;
  out["failed"] = r.failed;
  out["elapsed_ms"] = r.elapsed_ms;
  // The line's pace: the run's time shared out over its devices, waits for the operator included.
  out["per_device_ms"] = r.devices ? json(r.elapsed_ms / r.devices) : json(nullptr);
  out["interrupted"] = r.interrupted;
  return out;
}

std::string RenderDeviceRecord(const DeviceRecord& r) {
  return JsonLine(DeviceRecordObject(r));
}

std::string RenderSummaryRecord(const SummaryRecord& r) {
  return JsonLine(SummaryRecordObject(r));
}

Journal::Journal(std::filesystem::path path, std::unique_ptr<platform::OutputFile> file)
    : path_(std::move(path)), file_(std::move(file)) {}

Journal::~Journal() = default;

std::unique_ptr<Journal> Journal::Open(const std::filesystem::path& path, std::error_code& ec) {
  auto file = platform::CreateOutputFile(path, platform::CreateMode::kAppend, ec);
  // When no file could be made, null is returned and the caller reads the reason from ec.
  if (!file) return nullptr;
  // The Journal owns the opened file from here on, and every Write goes through it.
  return std::unique_ptr<Journal>(new Journal(path, std::move(file)));
}

std::error_code Journal::Write(const DeviceRecord& record) {
  return file_->Write(RenderDeviceRecord(record));
}

std::error_code Journal::Write(const SummaryRecord& record) {
  return file_->Write(RenderSummaryRecord(record));
}

}  // namespace qv::cli
