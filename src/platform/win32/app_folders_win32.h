#pragma once

#include <filesystem>

namespace qv::platform {

// Whether the user may create files in the folder, as the system would decide it: the folder's
// access control list checked against the process's token for the rights to add a file and a
// folder (AccessCheck), on a volume that is not read-only. Nothing is created; a folder that
// does not exist, or whose security cannot be read, is not writable.
bool CanCreateFilesIn(const std::filesystem::path& folder);

}  // namespace qv::platform
