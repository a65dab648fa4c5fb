#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/windows_api.h"
#include "shell/form_layout.h"

namespace qv::win32 {

// A font of the forms at `dpi`, its height the points' share of an inch at that resolution. Made
// once per face, size, weight and resolution, and kept for the program's life.
HFONT FontAt(TextFont design, bool bold, int dpi);
// The controls' font, "MS Sans Serif" 8 points, at `dpi`.
inline HFONT DesignFont(bool bold, int dpi) {
  return FontAt(kDesignFont, bold, dpi);
}

// UTF-8 text for the W functions.
std::wstring Wide(const std::string& utf8);

// Registers a window class once per process: its procedure, the arrow cursor and, when given,
// the application icon and the dialog face background. Later calls do nothing.
void RegisterWindowClassOnce(const wchar_t* name, WNDPROC proc, bool top_level);

// The controls of one form, made from its layout table and laid out at the form's resolution:
// every position, size and font of the design multiplied by dpi / 96, so that at 96 the form is
// exactly as designed. When the form moves to a monitor of another resolution it is laid out
// again for that one.
class FormControls {
 public:
  FormControls(HWND form, const FormLayout& layout);
  FormControls(const FormControls&) = delete;
  FormControls& operator=(const FormControls&) = delete;

  int Dpi() const { return dpi_; }
  // Makes the control of the row with that name, a child of the form with that id: its class
  // and style by its kind, its text, its bounds and font at the form's resolution, shown when the
  // row says so. The gauge has a window class of its own: its view makes it and Adopt()s it.
  HWND Make(std::string_view name, int id);
  void Adopt(std::string_view name, HWND control);
  // The control of the row with that name; null until it is made.
  HWND operator[](std::string_view name) const;

  // Gives the form the client size of its design and its own font, and every control its bounds
  // and font, at the form's resolution.
  void LayOut();
  // The form has moved to a monitor of `dpi` (WM_DPICHANGED): laid out again for it, with its
  // top left corner where the system suggests.
  void MoveToDpi(int dpi, const RECT& suggested);

 private:
  size_t Row(std::string_view name) const;
  void Place(size_t row);

  HWND form_;
  const FormLayout& layout_;
  int dpi_;
  std::vector<HWND> controls_;  // in the table's order
};
// Moves a window so that its centre is the centre of `over` (null: the primary screen's work
// area).
void CentreOver(HWND window, HWND over);

// The window a message box is owned by so that it opens above every window of the program: a
// visible window that stays on top and is owned by `main_window` (the progress dialog while a
// job shows it), else `main_window`. A box owned by a window is always above it.
HWND MessageBoxOwner(HWND main_window);

// The system's standard message box, modal to its owner, centred on the primary screen's work
// area, brought to the foreground with the keyboard focus on its default button, its buttons
// reading "OK", "&Yes" and "&No" in every system language. Returns the button pressed (IDOK,
// IDYES, IDNO...).
int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);

// An empty dialog template with the given styles; the controls are made in WM_INITDIALOG with
// pixel bounds, so the dialog's own units never move them.
class DialogTemplate {
 public:
  DialogTemplate(DWORD style, DWORD ex_style);
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_); }

 private:
  alignas(DWORD) WORD words_[16] = {};
};

}  // namespace qv::win32
