#include "platform/win32/fine_timer_win32.h"

#include "platform/win32/system_library_win32.h"
#include "platform/win32/windows_api.h"

namespace qv::platform::win32 {
namespace {

// timeBeginPeriod and timeEndPeriod, both taking the period in milliseconds and returning
// TIMERR_NOERROR (0) on success.
using TimerPeriod = UINT(WINAPI*)(UINT);

struct TimerFunctions {
  TimerPeriod begin = nullptr;
  TimerPeriod end = nullptr;
};

const TimerFunctions& Functions() {
  static const TimerFunctions functions = [] {
    TimerFunctions found;
    // Kept loaded for the program's life, as an import would be.
    HMODULE winmm = LoadSystemLibrary(L"winmm.dll");
    if (!winmm) return found;
    found.begin = reinterpret_cast<TimerPeriod>(
        reinterpret_cast<void*>(::GetProcAddress(winmm, "timeBeginPeriod")));
    found.end = reinterpret_cast<TimerPeriod>(
        reinterpret_cast<void*>(::GetProcAddress(winmm, "timeEndPeriod")));
    if (!found.begin || !found.end) found = {};
    return found;
  }();
  return functions;
}

}  // namespace

FineTimer::FineTimer() {
  // Without the library the program works all the same, its short waits only coarser.
  granted_ = Functions().begin && Functions().begin(1) == 0;
}

FineTimer::~FineTimer() {
  if (granted_) Functions().end(1);
}

}  // namespace qv::platform::win32
