/*
 * Returns the program's arguments as strings, leaving out the program's own name in argv[0].
 */
#include "platform/command_line.h"

namespace qv::platform {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  if (argc < 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace qv::platform
