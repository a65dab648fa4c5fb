#include "apps/cli/json_result.h"

#include <nlohmann/json.hpp>

#include "link/protocol.h"
#include "platform/port_name.h"

namespace qv::cli {
namespace {

// Keys in the order the fields are documented: the command and its outcome first.
using json = nlohmann::ordered_json;

json Areas(const std::vector<AreaFact>& areas) {
  json list = json::array();
  for (const AreaFact& a : areas)
    list.push_back({{"area", a.index}, {"start", a.start}, {"length", a.length}});
  return list;
}

json Ports(const PortsReport& report) {
  json list = json::array();
  for (const PortRow& row : report.rows) {
    list.push_back({{"port", platform::ComName(row.number)},
                    {"path", row.path},
                    {"name", TextOrNull(row.friendly_name)},
                    {"instance", TextOrNull(row.instance)},
                    {"socket", TextOrNull(row.socket)},
                    {"serial_number", TextOrNull(row.serial_number)}});
  }
  return list;
}

json Auto(const AutoPick& pick) {
  switch (pick.kind) {
    case AutoPick::Kind::kPort:
      return {{"kind", "port"}, {"port", platform::ComName(pick.number)}, {"path", pick.path}};
    case AutoPick::Kind::kNone:
      return {{"kind", "none"}};
    case AutoPick::Kind::kUnavailable:
      return {{"kind", "unavailable"}};
    case AutoPick::Kind::kError:
      return {{"kind", "error"}, {"reason", pick.reason}};
  }
  return nullptr;
}

// Bytes as hex digits, two a byte, as sha256sum prints a digest: "0aff".
std::string HexDigits(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0f];
  }
  return text;
}

json OptionalNumber(const std::optional<uint16_t>& value) {
  return value ? json(*value) : json(nullptr);
}

const char* OnlyIn(AreaSides sides) {
  switch (sides) {
    case AreaSides::kDeviceOnly:
      return "device";
    case AreaSides::kFileOnly:
      return "file";
    case AreaSides::kBoth:
      break;
  }
  return nullptr;
}

json DiffArea(const AreaComparison& a) {
  json runs = json::array();
  for (const DifferingRun& run : a.runs) {
    runs.push_back({{"offset", run.offset},
                    {"old", HexDigits(run.old_bytes)},
                    {"new", HexDigits(run.new_bytes)}});
  }
  const char* only_in = OnlyIn(a.sides);
  return {{"area", a.area},
          {"only_in", only_in ? json(only_in) : json(nullptr)},
          {"file_start", OptionalNumber(a.file_start)},
          {"device_start", OptionalNumber(a.device_start)},
          {"length", a.length},
          {"differing", a.differing},
          {"runs", std::move(runs)}};
}

// The comparison: the device (diff A B: the file A) old, the file new.
json Diff(const SettingsDiff& diff) {
  json areas = json::array();
  for (const AreaComparison& a : diff.areas)
    areas.push_back(DiffArea(a));
  return {{"same", diff.Same()},
          {"differing", diff.DifferingBytes()},
          {"device_version", diff.device_version},
          {"file_version", diff.file_version},
          {"device_firmware", diff.device_firmware},
          {"file_firmware", diff.file_firmware},
          {"areas", std::move(areas)}};
}

// A backup's areas by digest, one per FAT entry in order; null for an entry that describes no
// bytes of the image.
json AreaDigestList(const std::vector<AreaDigest>& digests) {
  json list = json::array();
  for (const AreaDigest& d : digests)
    list.push_back(d.sha256 ? json(*d.sha256) : json(nullptr));
  return list;
}

// What went in or came out, by digest.
void AddDigests(const CommandResult& r, json& out) {
  if (r.firmware_digest) {
    out["firmware_sha256"] = r.firmware_digest->sha256;
    out["firmware_size"] = r.firmware_digest->size;
  }
  if (r.settings_digest) out["settings_sha256"] = r.settings_digest->sha256;
  if (r.area_digests) out["areas_sha256"] = AreaDigestList(*r.area_digests);
}

json Stages(const std::vector<CommandResult::Stage>& stages) {
  json list = json::array();
  for (const auto& s : stages) {
    list.push_back({{"stage", s.name},
                    {"outcome", s.outcome},
                    {"message", s.message ? json(*s.message) : json(nullptr)}});
  }
  return list;
}

// Texts from outside (file names, friendly names, messages) may hold bytes that are not UTF-8;
// they are replaced rather than refused, so the object is always written.
std::string Dump(const json& object) {
  return object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace

json TextOrNull(const std::string& text) {
  return text.empty() ? json(nullptr) : json(text);
}

std::string JsonLine(const json& object) {
  return Dump(object);
}

std::string RenderJson(const CommandResult& r, int exit_status, int64_t elapsed_ms) {
  return Dump(ResultObject(r, exit_status, elapsed_ms));
}

json ResultObject(const CommandResult& r, int exit_status, int64_t elapsed_ms) {
  json out = {{"command", r.command},
              {"ok", exit_status == 0},
              {"exit", exit_status},
              {"elapsed_ms", elapsed_ms}};
  if (r.firmware) {
    if (r.command == "info") {
      out["type"] = r.firmware->type;
      out["version"] = r.firmware->version;
      out["load_address"] = r.firmware->load_address;
      out["size"] = r.firmware->size;
    }
    out["pages"] = r.firmware->pages;
  }
  if (r.settings) {
    if (r.command == "info") {
      out["version"] = r.settings->version;
      out["size"] = r.settings->size;
      out["count"] = r.settings->count;
      out["firmware"] = r.settings->firmware;
    }
    out["areas"] = Areas(r.settings->areas);
  }
  // The device's identity; info has the file's instead.
  if (r.device) {
    out["type"] = r.device->type;
    out["version"] = r.device->version;
  }
  if (r.file) out["file"] = *r.file;
  if (r.safety_copy) out["safety_copy"] = *r.safety_copy;
  if (r.verified) out["verified"] = *r.verified;
  if (r.second_file) out["second_file"] = *r.second_file;
  if (r.only_areas) out["only_areas"] = *r.only_areas;
  AddDigests(r, out);
  if (r.diff) out["diff"] = Diff(*r.diff);
  if (r.stages) out["stages"] = Stages(*r.stages);
  if (r.stopped_at) out["stopped_at"] = *r.stopped_at;
  if (r.finish) out["finish"] = *r.finish;
  if (r.ports) {
    out["ports"] = Ports(*r.ports);
    out["auto"] = Auto(r.ports->pick);
  }
  if (r.findings) out["findings"] = *r.findings;
  if (r.bundle) out["bundle"] = *r.bundle;
  if (r.line) out.update(*r.line);
  out["message"] = r.message ? json(*r.message) : json(nullptr);
  if (r.problem) out["problem"] = *r.problem;
  if (r.warning) out["warning"] = *r.warning;
  return out;
}

std::string RenderUsageErrorJson(const std::string& problem, int exit_status) {
  return Dump({{"command", nullptr},
               {"ok", false},
               {"exit", exit_status},
               {"elapsed_ms", 0},
               {"message", nullptr},
               {"problem", problem}});
}

void IdentityWatch::FrameSent(const uint8_t* frame, size_t size) {
  constexpr size_t kCommand = device::frame::kCommandAt;
  command_ = size > kCommand ? frame[kCommand] : 0;
}

void IdentityWatch::Answered(const uint8_t* reply, size_t size) {
  // The reply's payload follows the command byte: the type byte, then the version word, low
  // byte first, then the checksum; a reply too short for them is refused by the command itself.
  constexpr size_t kPayload = device::frame::kPayloadAt;
  if (command_ != device::kIdentify || size < kPayload + 4) return;
  identity_ = device::Identity{
      reply[kPayload], static_cast<uint16_t>(reply[kPayload + 1] | reply[kPayload + 2] << 8)};
}

}  // namespace qv::cli
