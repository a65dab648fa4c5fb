/*
 * Looks up the per-monitor resolution functions of user32 once and answers each query through
 * them, falling back to the system-wide calls where a lookup found nothing. Functions() fills a
 * static table on its first call, and every exported function reads that table, so a null entry
 * simply selects the older path. DpiOf, OuterSizeFor and SystemMetricAt give window code one
 * resolution-aware answer on every Windows version.
 */
#include "win32_dpi.h"

namespace qv::win32 {
namespace {

// The functions of Windows 10 that the program uses where they exist.
struct DpiFunctions {
  decltype(&::GetDpiForWindow) get_dpi_for_window = nullptr;
  decltype(&::AdjustWindowRectExForDpi) adjust_window_rect_for_dpi = nullptr;
  decltype(&::GetSystemMetricsForDpi) get_system_metrics_for_dpi = nullptr;
  decltype(&::SetDialogDpiChangeBehavior) set_dialog_dpi_change_behavior = nullptr;
};

template <typename F>
void Find(HMODULE user32, const char* name, F& function) {
  // A function pointer from the untyped address GetProcAddress gives: through void* so that the
  // compiler accepts the conversion between unrelated function types.
  function = reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(user32, name)));
}

const DpiFunctions& Functions() {
  // The language initialises this function static once, on the first call, even if threads race to
  // it.
  static const DpiFunctions functions = [] {
    DpiFunctions found;
    // user32 is loaded already: the program imports it.
    HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    // Without user32 every pointer stays null and each function takes its fallback.
    if (!user32) return found;
    Find(user32, "GetDpiForWindow", found.get_dpi_for_window);
    Find(user32, "AdjustWindowRectExForDpi", found.adjust_window_rect_for_dpi);
    Find(user32, "GetSystemMetricsForDpi", found.get_system_metrics_for_dpi);
    Find(user32, "SetDialogDpiChangeBehavior", found.set_dialog_dpi_change_behavior);
    return found;
  }();
  return functions;
}

int SystemDpi() {
  HDC screen = ::GetDC(nullptr);
  // With no screen DC, or a non-positive answer, 96 is used, the resolution Windows treats as 100%
  // scale.
  int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

}  // namespace

int DpiOf(HWND window) {
  if (Functions().get_dpi_for_window && window) {
    UINT dpi = Functions().get_dpi_for_window(window);
    // A zero answer, as for a window that no longer exists, falls back to the system's resolution.
    if (dpi > 0) return static_cast<int>(dpi);
  }
  return SystemDpi();
}

SIZE OuterSizeFor(HWND window, int width, int height, int dpi) {
  RECT rect{0, 0, width, height};
  DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE));
  DWORD ex_style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE));
  if (Functions().adjust_window_rect_for_dpi) {
    // FALSE: the window has no menu bar. The older call below ignores dpi and measures the frame
    // at the system's resolution.
    Functions().adjust_window_rect_for_dpi(&rect, style, FALSE, ex_style, static_cast<UINT>(dpi));
  } else {
    ::AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  }
  return {rect.right - rect.left, rect.bottom - rect.top};
}

int SystemMetricAt(int index, int dpi) {
  if (Functions().get_system_metrics_for_dpi) {
    return Functions().get_system_metrics_for_dpi(index, static_cast<UINT>(dpi));
  }
  // Here the dpi argument has no effect.
  return ::GetSystemMetrics(index);
}

void TakeOverDialogScaling(HWND dialog) {
  if (Functions().set_dialog_dpi_change_behavior) {
    // Both the mask and the values are DDC_DISABLE_ALL, so every automatic behaviour is switched
    // off.
    Functions().set_dialog_dpi_change_behavior(dialog, DDC_DISABLE_ALL, DDC_DISABLE_ALL);
  }
}

}  // namespace qv::win32
