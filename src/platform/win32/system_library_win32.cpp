#include "platform/win32/system_library_win32.h"

#include <string>

#include "platform/process.h"

namespace qv::platform {
namespace win32 {

HMODULE LoadSystemLibrary(const wchar_t* name) {
  // The search flag needs Windows 8, or Windows 7 with update KB2533623; without it the call fails
  // with an invalid parameter and the library is named by its full path in the system folder.
  if (HMODULE module = ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return module;
  wchar_t folder[MAX_PATH];
  UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  std::wstring path = std::wstring(folder, length) + L"\\" + name;
  return ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace win32

void RestrictLibrarySearch() {
  // The libraries the executables import are all on the system's list of known libraries, which
  // it loads from its own folder; this covers every library loaded later, by the program or by
  // the system's code in it. SetDefaultDllDirectories comes with the same update as the flag
  // above; where it is missing, the current folder is at least taken out of the search.
  using SetDefault = BOOL(WINAPI*)(DWORD);
  HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
  auto set_default = reinterpret_cast<SetDefault>(
      reinterpret_cast<void*>(::GetProcAddress(kernel32, "SetDefaultDllDirectories")));
  if (!set_default || !set_default(LOAD_LIBRARY_SEARCH_SYSTEM32)) ::SetDllDirectoryW(L"");
}

}  // namespace qv::platform
