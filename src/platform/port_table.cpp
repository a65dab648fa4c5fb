/*
 * Maps COM numbers 1..99 to device paths, filled from a system default, a single path or the ini
 * file's Ports section, and looks them up both ways. Index 0 of paths_ is never set, so each
 * accessor checks the range.
 */
#include "platform/port_table.h"

#include "platform/ini_file.h"

namespace qv::platform {
namespace {

bool InRange(int n) {
  return n >= 1 && n <= kMaxPort;
}

// "COMn" with n 1..99 (letters in any case), else 0.
int PortNumberOfKey(const std::string& key) {
  auto name = ParsePortName(key);
  // Only the plain COMn spelling counts: a key "5", "\\.\COM5" or "COM100" yields 0 and is
  // skipped.
  return name && name->form == PortNameForm::kName && InRange(name->number) ? name->number : 0;
}

}  // namespace

PortTable PortTable::WindowsDefault() {
  PortTable table;
  for (int n = 1; n <= kMaxPort; ++n)
    table.paths_[n] = "\\\\?\\" + ComName(n);
  return table;
}

PortTable PortTable::PosixDefault() {
  PortTable table;
  for (int i = 0; i < 16; ++i) {
    table.paths_[1 + i] = "/dev/ttyACM" + std::to_string(i);
    table.paths_[17 + i] = "/dev/ttyUSB" + std::to_string(i);
  }
  return table;
}

PortTable PortTable::SinglePath(const std::string& path) {
  PortTable table;
  table.paths_[1] = path;
  return table;
}

void PortTable::ApplyOverrides(const TIniFile& ini) {
  for (const auto& key : ini.ReadSectionKeys("Ports")) {
    int n = PortNumberOfKey(key);
    // An empty value leaves that port with no path.
    if (n != 0) paths_[n] = ini.ReadString("Ports", key, "");
  }
}

const std::string& PortTable::Path(int n) const {
  static const std::string kNone;
  return InRange(n) ? paths_[n] : kNone;
}

void PortTable::SetPath(int n, std::string path) {
  if (InRange(n)) paths_[n] = std::move(path);
}

int PortTable::NumberOf(const std::string& path) const {
  for (int n = 1; n <= kMaxPort; ++n) {
    // An empty path never matches, so a lookup of "" returns 0 rather than the first port without
    // a path.
    if (!path.empty() && paths_[n] == path) return n;
  }
  return 0;
}

}  // namespace qv::platform
