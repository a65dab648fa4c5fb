#pragma once

#include <filesystem>
#include <string>

namespace qv::platform::win32 {

// The form of a path that the wide file functions accept at any length. Windows refuses a path
// of MAX_PATH (260) characters or more unless the program is marked long-path aware and the
// system allows it, or the path carries the prefix "\\?\". A path whose full form is that long
// is returned as that full form with the prefix ("\\?\C:\...", "\\?\UNC\server\share\..."); the
// prefix turns off the system's normalising, so the full form has its "." and ".." resolved and
// "\" separators. A shorter path, or one that has a prefix already, is returned as it stands.
std::wstring SystemPath(const std::filesystem::path& path);

// The path without the prefix that SystemPath adds ("\\?\C:\..." is "C:\...",
// "\\?\UNC\server\..." is "\\server\..."), for the calls that take no prefix (the current
// folder). Any other path is returned as it stands.
std::wstring WithoutLongPathPrefix(const std::wstring& path);

}  // namespace qv::platform::win32
