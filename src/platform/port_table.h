#pragma once

#include <array>
#include <string>

#include "platform/port_name.h"

namespace qv {
class TIniFile;
}

namespace qv::platform {

// Which device path stands for COMn, n = 1..99. An empty path: no such port on this machine.
class PortTable {
 public:
  // Windows: "\\?\COMn".
  static PortTable WindowsDefault();
  // POSIX: COM1..COM16 are /dev/ttyACM0..15, COM17..COM32 are /dev/ttyUSB0..15; COM33..COM99
  // have no path of their own (Linux names its ports itself, and any default beyond the two
  // blocks would be a guess): the ini file's section "Ports" gives them one where needed.
  static PortTable PosixDefault();
  // The default of the system this program was built for, with the overrides of the ini
  // file's section "Ports" applied on POSIX (key "COMn", value a device path).
  static PortTable ForThisSystem(const TIniFile* ini);
  // One port, COM1, at the given path; every other number absent. Used for --device PATH.
  static PortTable SinglePath(const std::string& path);

  // Applies "Ports" section entries "COMn=path"; keys that are not COM1..COM99 are ignored.
  void ApplyOverrides(const TIniFile& ini);

  const std::string& Path(int n) const;
  void SetPath(int n, std::string path);
  // The port number whose path is the given one, or 0.
  int NumberOf(const std::string& path) const;

 private:
  std::array<std::string, kMaxPort + 1> paths_;
};

}  // namespace qv::platform
