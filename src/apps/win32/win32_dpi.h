#pragma once

#include "platform/win32/windows_api.h"

namespace qv::win32 {

// The screen resolution of the windows, in dots per inch. The program declares itself aware of
// each monitor's resolution (its manifest): Windows 10 and 11 draw it at the resolution of the
// monitor each window is on and tell a window when that changes (WM_DPICHANGED); Windows 7 and
// 8.1 draw it at the system's resolution. The functions of the newer systems are looked up in
// user32 as the program runs, so that it still starts where they are missing.

// The resolution `window` is drawn at: its monitor's, else the system's.
int DpiOf(HWND window);

// The outer size of a window with that style whose client area is `width` × `height` at `dpi`:
// its frame and title bar as the system draws them at that resolution.
SIZE OuterSizeFor(HWND window, int width, int height, int dpi);

// A system metric (GetSystemMetrics) at `dpi`.
int SystemMetricAt(int index, int dpi);

// Keeps the dialog manager of Windows 10 and 11 from rescaling a dialog by itself when it moves
// to a monitor of another resolution: the dialog lays itself out from its table instead.
void TakeOverDialogScaling(HWND dialog);

}  // namespace qv::win32
