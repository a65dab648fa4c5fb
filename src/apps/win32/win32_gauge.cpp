/*
 * Implements a self-drawn progress control. SetProgress stores a clamped percentage and
 * invalidates the window, and the window procedure routes WM_PAINT to Paint. Paint fills the part
 * up to the percentage black and the rest white, and draws the percentage text over both. The
 * object is found from its window through GWLP_USERDATA, set at WM_NCCREATE, and the font it draws
 * with arrives by WM_SETFONT.
 */
#include "win32_gauge.h"

#include <algorithm>
#include <cstdio>

namespace qv::win32 {
namespace {

constexpr const wchar_t* kClass = L"TGauge";

}  // namespace

Gauge::Gauge(HWND parent) {
  RegisterWindowClassOnce(kClass, &Gauge::Proc, /*top_level=*/false);
  window_ = ::CreateWindowExW(0, kClass, L"", WS_CHILD | WS_BORDER, 0, 0, 0, 0, parent, nullptr,
                              ::GetModuleHandleW(nullptr), this);
}

void Gauge::SetProgress(int percent) {
  percent = std::clamp(percent, 0, 100);
  // An unchanged value costs no repaint.
  if (percent == percent_) return;
  percent_ = percent;
  ::InvalidateRect(window_, nullptr, FALSE);
}

LRESULT CALLBACK Gauge::Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // lpCreateParams is the `this` the constructor passed to CreateWindowExW.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Gauge*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_PAINT && self) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(window, &ps);
    self->Paint(dc);
    ::EndPaint(window, &ps);
    return 0;
  }
  // The erase is claimed as done because Paint covers the whole client area, which avoids a flash
  // of background.
  if (message == WM_ERASEBKGND) return 1;
  // The percentage's font, as every control takes it from its form.
  if (message == WM_SETFONT && self) {
    self->font_ = reinterpret_cast<HFONT>(wparam);
    // The low word of lparam is the caller's redraw flag.
    if (LOWORD(lparam)) ::InvalidateRect(window, nullptr, FALSE);
    return 0;
  }
  if (message == WM_GETFONT && self) return reinterpret_cast<LRESULT>(self->font_);
  return ::DefWindowProcW(window, message, wparam, lparam);
}

void Gauge::Paint(HDC dc) const {
  RECT client;
  ::GetClientRect(window_, &client);
  RECT filled = client;
  // For example, a 200-pixel-wide client at 37% gives 200 * 37 / 100 = 74 filled pixels. At 0 the
  // filled part is empty, and at 100 the empty part is.
  filled.right = client.left + (client.right - client.left) * percent_ / 100;
  RECT empty = client;
  empty.left = filled.right;

  wchar_t text[8];
  // The longest text, "100%", takes 5 of the 8 characters with its terminator.
  std::swprintf(text, 8, L"%d%%", percent_);
  HGDIOBJ old_font = ::SelectObject(dc, font_ ? font_ : ::GetStockObject(DEFAULT_GUI_FONT));
  ::SetBkMode(dc, TRANSPARENT);
  const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  // Each part is drawn with the text clipped to it, so the text reads on either colour.
  struct Part {
    const RECT& rect;
    int fill;
    COLORREF ink;
  } parts[] = {{filled, BLACK_BRUSH, RGB(255, 255, 255)}, {empty, WHITE_BRUSH, RGB(0, 0, 0)}};
  for (const Part& part : parts) {
    // A part with no width is skipped, so it neither fills nor draws text.
    if (part.rect.right <= part.rect.left) continue;
    ::FillRect(dc, &part.rect, static_cast<HBRUSH>(::GetStockObject(part.fill)));
    int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, part.rect.left, part.rect.top, part.rect.right, part.rect.bottom);
    ::SetTextColor(dc, part.ink);
    // Both parts centre the text in the whole client, so the clipped halves join into one string.
    RECT box = client;
    ::DrawTextW(dc, text, -1, &box, format);
    ::RestoreDC(dc, saved);
  }
  ::SelectObject(dc, old_font);
}

}  // namespace qv::win32
