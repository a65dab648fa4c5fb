#pragma once

#include <cstdint>

namespace qv::platform {

// The system's number of the running process, which tells apart the records of several
// processes that write to one file.
int64_t ThisProcessId();

}  // namespace qv::platform
