/*
 * Returns the current process's identifier as a signed 64-bit number.
 */
#include "platform/process_id.h"
#include "platform/win32/windows_api.h"

namespace qv::platform {

int64_t ThisProcessId() {
  return static_cast<int64_t>(::GetCurrentProcessId());
}

}  // namespace qv::platform
