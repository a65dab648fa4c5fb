#pragma once

#include "win32_ui.h"

namespace qv::win32 {

// The progress bar of the progress dialog: a single border, black fill on white from the left,
// and the percentage ("37%") centred over the bar in the font it is given (WM_SETFONT), white
// where the fill lies under it.
class Gauge {
 public:
  // Creates the control as a child of `parent`, hidden and without a size until it is placed.
  explicit Gauge(HWND parent);

  HWND Handle() const { return window_; }
  // 0..100; values outside are clamped.
  void SetProgress(int percent);
  int Progress() const { return percent_; }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void Paint(HDC dc) const;

  HWND window_ = nullptr;
  int percent_ = 0;
  HFONT font_ = nullptr;
};

}  // namespace qv::win32
