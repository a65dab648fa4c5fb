/*
 * Gives this process's id from getpid, widened to a signed 64-bit integer.
 */
#include <unistd.h>

#include "platform/process_id.h"

namespace qv::platform {

int64_t ThisProcessId() {
  return static_cast<int64_t>(::getpid());
}

}  // namespace qv::platform
