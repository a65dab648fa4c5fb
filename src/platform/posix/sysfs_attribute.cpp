/*
 * Reads a sysfs attribute's first line with trailing CR, LF and spaces stripped.
 */
#include "platform/posix/sysfs_attribute.h"

#include <fstream>

namespace qv::platform {

std::string SysfsAttribute(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  if (in) std::getline(in, line);
  // Leading spaces and tabs are kept.
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
    line.pop_back();
  }
  return line;
}

}  // namespace qv::platform
