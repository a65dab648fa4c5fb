#include "win32_progress_dialog.h"

#include <map>

#include "shell/progress_form_layout.h"
#include "win32_dpi.h"

// After windows.h, which they need.
#include <commctrl.h>

namespace qv::win32 {
namespace {

// The glyph's size and the gap before it at the design resolution.
constexpr int kGlyphSize = 16;
constexpr int kGlyphMargin = 4;
// The colour the image list's mask takes out, so that the button's face shows around the cross.
constexpr COLORREF kGlyphKey = RGB(255, 0, 255);

// A bold red cross on the key colour, drawn with GDI at `dpi`: at 96 a 16-pixel square with a
// cross from (4, 4) to (11, 11), three pixels wide.
HBITMAP CrossBitmap(int dpi) {
  const int size = ScaleToDpi(kGlyphSize, dpi);
  const int from = ScaleToDpi(4, dpi);
  const int to = size - 1 - from;
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, size, size);
  ::ReleaseDC(nullptr, screen);
  HGDIOBJ old_bitmap = ::SelectObject(dc, bitmap);
  RECT all{0, 0, size, size};
  HBRUSH key = ::CreateSolidBrush(kGlyphKey);
  ::FillRect(dc, &all, key);
  ::DeleteObject(key);
  LOGBRUSH red{BS_SOLID, RGB(208, 0, 0), 0};
  HPEN pen = ::ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_SQUARE,
                            static_cast<DWORD>(ScaleToDpi(3, dpi)), &red, 0, nullptr);
  HGDIOBJ old_pen = ::SelectObject(dc, pen);
  ::MoveToEx(dc, from, from, nullptr);
  ::LineTo(dc, to, to);
  ::MoveToEx(dc, to, from, nullptr);
  ::LineTo(dc, from, to);
  ::SelectObject(dc, old_pen);
  ::DeleteObject(pen);
  ::SelectObject(dc, old_bitmap);
  ::DeleteDC(dc);
  return bitmap;
}

// The Cancel glyph of a bitmap button of the Cancel kind at `dpi`, made once per resolution for
// the program's life.
HIMAGELIST CancelGlyph(int dpi) {
  static std::map<int, HIMAGELIST> glyphs;
  HIMAGELIST& glyph = glyphs[dpi];
  if (!glyph) {
    int size = ScaleToDpi(kGlyphSize, dpi);
    glyph = ::ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, 1, 0);
    HBITMAP cross = CrossBitmap(dpi);
    ::ImageList_AddMasked(glyph, cross, kGlyphKey);
    ::DeleteObject(cross);
  }
  return glyph;
}

}  // namespace

Win32ProgressDialog::Win32ProgressDialog(HWND main_window, platform::win32::Win32MessagePump& pump)
    : main_window_(main_window), pump_(pump) {
  // A caption and a single border without a system menu: the title bar has no buttons.
  DialogTemplate design(WS_POPUP | WS_CAPTION | WS_BORDER, WS_EX_TOPMOST);
  dialog_ =
      ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr), design.Get(), main_window,
                                   &Win32ProgressDialog::Proc, reinterpret_cast<LPARAM>(this));
  ::SetWindowTextW(dialog_, Wide(std::string(kProgressForm.caption)).c_str());
  TakeOverDialogScaling(dialog_);
  controls_ = std::make_unique<FormControls>(dialog_, kProgressForm);
  controls_->LayOut();
  CreateControls();
  pump_.AddDialog(dialog_);
}

Win32ProgressDialog::~Win32ProgressDialog() {
  pump_.RemoveDialog(dialog_);
  // The main window takes the focus back before the dialog goes, so it is not lost to another
  // program.
  if (::GetActiveWindow() == dialog_ && main_window_) ::SetActiveWindow(main_window_);
  ::DestroyWindow(dialog_);
}

void Win32ProgressDialog::CreateControls() {
  ProgressLabel = controls_->Make("ProgressLabel", -1);
  ProgressGauge = std::make_unique<Gauge>(dialog_);
  controls_->Adopt("ProgressGauge", ProgressGauge->Handle());
  ::ShowWindow(ProgressGauge->Handle(), SW_SHOWNA);
  // The button of the Cancel kind: its id is IDCANCEL, so Esc presses it while it can be seen.
  BitBtn1 = controls_->Make("BitBtn1", IDCANCEL);
  SetGlyph();
}

void Win32ProgressDialog::SetGlyph() {
  // The glyph beside the caption, as a bitmap button of the Cancel kind shows it.
  int dpi = controls_->Dpi();
  BUTTON_IMAGELIST image{
      CancelGlyph(dpi), {ScaleToDpi(kGlyphMargin, dpi), 0, 0, 0}, BUTTON_IMAGELIST_ALIGN_LEFT};
  if (image.himl) ::SendMessageW(BitBtn1, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&image));
}

void Win32ProgressDialog::Show() {
  CentreOver(dialog_, main_window_);
  ::ShowWindow(dialog_, SW_SHOW);
  ::UpdateWindow(dialog_);
}

void Win32ProgressDialog::SetLabelText(const std::string& text) {
  ::SetWindowTextW(ProgressLabel, Wide(text).c_str());
}

void Win32ProgressDialog::SetGaugePosition(int percent) {
  ProgressGauge->SetProgress(percent);
}

void Win32ProgressDialog::SetGaugeVisible(bool visible) {
  ::ShowWindow(ProgressGauge->Handle(), visible ? SW_SHOWNA : SW_HIDE);
}

void Win32ProgressDialog::SetCancelVisible(bool visible) {
  ::ShowWindow(BitBtn1, visible ? SW_SHOWNA : SW_HIDE);
}

INT_PTR CALLBACK Win32ProgressDialog::Proc(HWND dialog, UINT message, WPARAM wparam,
                                           LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrW(dialog, DWLP_USER, lparam);
    return TRUE;
  }
  auto* self = reinterpret_cast<Win32ProgressDialog*>(::GetWindowLongPtrW(dialog, DWLP_USER));
  if (!self) return FALSE;
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wparam) == IDCANCEL && self->events_) {
        // A click comes from the button itself; Esc comes through the dialog manager.
        if (lparam != 0 && HIWORD(wparam) == BN_CLICKED &&
            reinterpret_cast<HWND>(lparam) == self->BitBtn1 && ::GetKeyState(VK_ESCAPE) >= 0) {
          self->events_->BitBtn1Click();
        } else {
          self->events_->EscapePressed();
        }
      }
      return TRUE;
    case WM_DPICHANGED:
      self->controls_->MoveToDpi(HIWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
      self->SetGlyph();
      return TRUE;
    case WM_CLOSE:
      // The dialog closes only when its job frees it.
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace qv::win32
