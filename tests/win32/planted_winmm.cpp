// A winmm.dll as someone might put it beside the programs in a download or shared folder. The
// wine stage (scripts/test-wine.sh) places it there and runs the programs: it must never be
// loaded. When it is, it leaves the file "planted-winmm-loaded" beside itself, and it provides
// the timer functions the programs ask winmm for, so that nothing else gives it away.

#include "platform/win32/windows_api.h"

#include <string>

extern "C" {

__declspec(dllexport) UINT WINAPI timeBeginPeriod(UINT) {
  return 0;
}

__declspec(dllexport) UINT WINAPI timeEndPeriod(UINT) {
  return 0;
}

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  std::wstring path(MAX_PATH, L'\0');
  DWORD n = ::GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
  path.resize(n);
  path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"planted-winmm-loaded";
  HANDLE marker = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker != INVALID_HANDLE_VALUE) ::CloseHandle(marker);
  return TRUE;
}

}  // extern "C"
