#pragma once

#include <string>
#include <vector>

namespace qv::platform {

// The program's arguments after its name, as UTF-8 text. On Windows they are taken from the wide
// command line, so that a file name in any alphabet reaches the program whole whatever the
// system's ANSI code page; argc and argv are not used there. On POSIX they are argv as it
// stands.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace qv::platform
