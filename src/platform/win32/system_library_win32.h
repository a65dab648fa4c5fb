#pragma once

#include "platform/win32/windows_api.h"

namespace qv::platform::win32 {

// A library from the system's own folder (System32) and from nowhere else: never the program's
// folder, where anyone who can write to a download or shared folder can put a DLL of the same
// name, nor the current folder. Null when it cannot be loaded.
HMODULE LoadSystemLibrary(const wchar_t* name);

}  // namespace qv::platform::win32
