/*
 * Turns paths into the form the wide file functions accept at any length, and back. Only paths
 * whose full form reaches MAX_PATH are changed.
 */
#include "platform/win32/long_path.h"

#include "platform/win32/windows_api.h"

namespace qv::platform::win32 {
namespace {

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// The full path with "." and ".." resolved, relative to the current folder; empty on failure.
std::wstring FullPath(const std::wstring& path) {
  DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return {};
  std::wstring full(n, L'\0');
  n = ::GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  // A result at least as long as the buffer means the path grew between the two calls (the current
  // folder changed); that counts as failure.
  if (n == 0 || n >= full.size()) return {};
  full.resize(n);
  return full;
}

}  // namespace

std::wstring SystemPath(const std::filesystem::path& path) {
  std::wstring text = path.wstring();
  if (StartsWith(text, L"\\\\?\\") || StartsWith(text, L"\\\\.\\")) return text;
  std::wstring full = FullPath(text);
  // A failed FullPath gives an empty string, shorter than MAX_PATH, so the path is then passed on
  // as given.
  if (full.size() < MAX_PATH) return text;
  // "\\server\share\x" becomes "\\?\UNC\server\share\x".
  if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::wstring WithoutLongPathPrefix(const std::wstring& path) {
  if (StartsWith(path, L"\\\\?\\UNC\\")) return L"\\\\" + path.substr(8);
  if (StartsWith(path, L"\\\\?\\")) return path.substr(4);
  return path;
}

}  // namespace qv::platform::win32
