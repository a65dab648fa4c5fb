#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/cli/file_info.h"
#include "jobs/area_list.h"
#include "jobs/job_record.h"
#include "jobs/settings_diff.h"
#include "link/device_commands.h"
#include "link/link_observer.h"
#include "shell/ports_listing.h"

namespace qv::cli {

// A file that a command's job wrote. kind: "backup" or "safety_copy".
struct WrittenFile {
  std::string kind;
  std::string path;
};

// What a command found out, for --json. Each command fills in what it has; RenderJson writes the
// fields that are there (docs/json.md lists them).
struct CommandResult {
  std::string command;                     // "identify", "backup", ...
  std::optional<device::Identity> device;  // the device's answer to Identify
  std::optional<std::string> file;         // the file read or written
  std::optional<FirmwareFacts> firmware;   // info of a .rom (all of it), upload (its pages)
  std::optional<SettingsFacts> settings;   // info of a .prmz (all of it), restore (its areas)
  std::optional<PortsReport> ports;
  std::optional<std::string> safety_copy;  // upload: the copy of the settings made before it
  std::optional<bool> verified;            // restore --verify, service: the read-back's verdict
  std::optional<std::string> second_file;  // diff A B: the file B
  std::optional<AreaList> only_areas;      // restore --areas: the areas it was limited to
  // What went in or came out, by digest: the firmware file (upload, service, info of a .rom),
  // the settings file (backup and service: the one written; restore: the one read; info of a
  // .prmz) and a backup's areas (backup, service, info of a .prmz).
  std::optional<FileDigest> firmware_digest;
  std::optional<FileDigest> settings_digest;
  std::optional<std::vector<AreaDigest>> area_digests;
  // diff, restore --dry-run: the comparison, the device (or the file A) old, the file new.
  std::optional<SettingsDiff> diff;
  // service: one result per stage that ran, the stage it stopped at, and the command line that
  // finishes the work by hand from there.
  struct Stage {
    std::string name;     // "backup", "upload", "replug", "restore", "verify"
    std::string outcome;  // "done", "failed", "cancelled", "refused", "not_found", "busy"
    std::optional<std::string> message;
  };
  std::optional<std::vector<Stage>> stages;
  std::optional<std::string> stopped_at;
  std::optional<std::string> finish;
  std::optional<std::string> message;  // the last of the system's own texts shown
  std::optional<std::string> problem;  // the CLI's own line about a failure, without its prefix
  // doctor: its findings (an array of objects with code, message and facts) and the support
  // bundle it wrote.
  std::optional<nlohmann::ordered_json> findings;
  std::optional<std::string> bundle;
  // The CLI's own line about something to heed in a command that went on (a device pulled before
  // its own time after an upload was up), without its prefix.
  std::optional<std::string> warning;
  // line: the fields of its run (its summary and its devices' records), written as they are.
  std::optional<nlohmann::ordered_json> line;
  // The files the job wrote, in order. Not a field of --json (file and safety_copy name them
  // there); a line's journal lists them per device.
  std::vector<WrittenFile> written;
};

// The JSON object of a result: "command", "ok", "exit", "elapsed_ms", then the facts the result
// holds. Also the body of the line's journal records, which add their own fields to it.
nlohmann::ordered_json ResultObject(const CommandResult& result, int exit_status,
                                    int64_t elapsed_ms);

// A text that may be missing: null when it is empty.
nlohmann::ordered_json TextOrNull(const std::string& text);

// An object as one line with its line end. Texts from outside (file names, friendly names,
// messages) may hold bytes that are not UTF-8; they are replaced rather than refused, so the
// line is always written.
std::string JsonLine(const nlohmann::ordered_json& object);

// ResultObject as one line.
std::string RenderJson(const CommandResult& result, int exit_status, int64_t elapsed_ms);

// The object for a command line that could not be parsed: "command" is null.
std::string RenderUsageErrorJson(const std::string& problem, int exit_status);

// Keeps the device's identity from its answers to Identify, as the jobs receive them.
class IdentityWatch final : public LinkObserver {
 public:
  void FrameSent(const uint8_t* frame, size_t size) override;
  void Answered(const uint8_t* reply, size_t size) override;

  const std::optional<device::Identity>& Identity() const { return identity_; }

 private:
  uint8_t command_ = 0;
  std::optional<device::Identity> identity_;
};

}  // namespace qv::cli
