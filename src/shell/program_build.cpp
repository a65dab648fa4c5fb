// The program's version and build, given by the build system to this file alone, so that a new
// version rebuilds one file.

#include "shell/support_bundle.h"

#ifndef QV_VERSION
#define QV_VERSION "unknown"
#endif
#ifndef QV_BUILD
#define QV_BUILD "unknown"
#endif

namespace qv {

std::string ProgramVersion() {
  return QV_VERSION;
}

std::string ProgramBuild() {
  return QV_BUILD;
}

}  // namespace qv
