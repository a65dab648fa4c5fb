#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/connection_facts.h"
#include "platform/posix/connection_facts_linux.h"

namespace qv::platform {
namespace {

// The distribution's own name for itself: PRETTY_NAME of os-release, without its quotes.
std::string DistributionName() {
  for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
      std::string value = line.substr(sizeof("PRETTY_NAME=") - 1);
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
        value = value.substr(1, value.size() - 2);
      return value;
    }
  }
  return "Linux";
}

}  // namespace

std::unique_ptr<ConnectionFacts> MakeSystemConnectionFacts() {
  return MakeLinuxConnectionFacts();
}

SystemDescription DescribeThisSystem() {
  SystemDescription system;
  system.name = DistributionName();
  struct utsname names {};
  if (::uname(&names) == 0)
    system.version = std::string(names.sysname) + " " + names.release + " " + names.machine;
  // The locale the user's programs run in, as the C library would choose it.
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) {
      system.locale = value;
      break;
    }
  }
  if (system.locale.empty()) system.locale = "C";
  return system;
}

}  // namespace qv::platform
