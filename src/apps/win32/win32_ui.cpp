#include "win32_ui.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/win32/text_win32.h"
#include "win32_dpi.h"
#include "win32_resources.h"

namespace qv::win32 {
namespace {

// A font's character height in pixels at `dpi` (negative: without the internal leading, as
// CreateFont takes a size in points).
int PixelsOfPoints(int points, int dpi) {
  return -::MulDiv(points, dpi, 72);
}

HFONT MakeFont(const std::wstring& face, int points, bool bold, int dpi) {
  return ::CreateFontW(PixelsOfPoints(points, dpi), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE,
                       FALSE, FALSE, RUSSIAN_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, face.c_str());
}

// The window class and style that make a control of that kind.
struct ControlClass {
  const wchar_t* window_class;
  DWORD style;
};

ControlClass ClassOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::kCheckBox:
      return {L"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX};
    case ControlKind::kPushButton:
    case ControlKind::kCancelButton:
      return {L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON};
    case ControlKind::kOkButton:
      return {L"BUTTON", WS_TABSTOP | BS_DEFPUSHBUTTON};
    case ControlKind::kFrame:
      return {L"BUTTON", BS_GROUPBOX};
    case ControlKind::kLabel:
      // A centred static control wraps its words in its box.
      return {L"STATIC", SS_CENTER};
    case ControlKind::kLeftLabel:
      return {L"STATIC", SS_LEFT};
    case ControlKind::kMemo:
      return {L"EDIT", ES_MULTILINE | ES_AUTOVSCROLL | WS_BORDER};
    case ControlKind::kPicture:
      return {L"STATIC", SS_OWNERDRAW};
    case ControlKind::kDropDownList:
      return {L"COMBOBOX", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST};
    case ControlKind::kGauge:
      break;
  }
  return {L"STATIC", 0};
}

// A drop-down list's window also holds its open list, this high at the design resolution.
constexpr int kOpenListHeight = 200;

// Makes a drop-down list's closed box `height` high. The system sizes the box from the font, a
// few pixels more than its selection field; the field is set so that the box comes out right,
// checked and corrected once, since systems differ in what they add.
void SetClosedHeight(HWND list, int height) {
  RECT box;
  ::GetWindowRect(list, &box);
  auto request =
      static_cast<int>(::SendMessageW(list, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
  for (int attempt = 0; attempt < 2; ++attempt) {
    int off = height - (box.bottom - box.top);
    if (off == 0 || request + off <= 0) return;
    request += off;
    ::SendMessageW(list, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), request);
    ::GetWindowRect(list, &box);
  }
}

// The thread's hook that finishes the next message box as it is activated, before it is seen.
thread_local HHOOK t_box_hook = nullptr;

// The boxes' buttons read in English whatever the system's language, as they always have.
void EnglishButtons(HWND box) {
  const std::pair<int, const wchar_t*> buttons[] = {
      {IDOK, L"OK"}, {IDYES, L"&Yes"}, {IDNO, L"&No"}};
  for (const auto& [id, text] : buttons) {
    if (HWND button = ::GetDlgItem(box, id)) ::SetWindowTextW(button, text);
  }
}

LRESULT CALLBACK FinishNextBox(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_ACTIVATE) {
    ::UnhookWindowsHookEx(t_box_hook);
    t_box_hook = nullptr;
    auto box = reinterpret_cast<HWND>(wparam);
    EnglishButtons(box);
    CentreOver(box, nullptr);
    return 0;
  }
  return ::CallNextHookEx(t_box_hook, code, wparam, lparam);
}

BOOL CALLBACK FindOnTopOwned(HWND window, LPARAM lparam) {
  auto* found = reinterpret_cast<std::pair<HWND, HWND>*>(lparam);
  bool on_top = (::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  if (on_top && ::IsWindowVisible(window) && ::GetWindow(window, GW_OWNER) == found->first) {
    found->second = window;
    return FALSE;
  }
  return TRUE;
}

// Moves a window whose frame runs past its monitor's work area back inside it, its top left
// first where it is the larger: a window that the system's cascade placed low on the screen and
// that then grew for a higher resolution would otherwise keep its lower buttons off the screen or
// under the taskbar.
void KeepOnWorkArea(HWND window) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (!::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) return;
  const RECT& area = monitor.rcWork;
  RECT rect;
  ::GetWindowRect(window, &rect);
  const int left = std::max(area.left, std::min(rect.left, area.right - (rect.right - rect.left)));
  const int top = std::max(area.top, std::min(rect.top, area.bottom - (rect.bottom - rect.top)));
  if (left != rect.left || top != rect.top) {
    ::SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

}  // namespace

HFONT FontAt(TextFont design, bool bold, int dpi) {
  struct Made {
    TextFont design;
    bool bold;
    int dpi;
    HFONT font;
  };
  // A handful at most: two faces, two weights, the resolutions of the monitors the windows
  // have been on.
  static std::vector<Made> made;
  for (const Made& m : made) {
    if (m.design.face == design.face && m.design.points == design.points && m.bold == bold &&
        m.dpi == dpi)
      return m.font;
  }
  HFONT font = MakeFont(Wide(std::string(design.face)), design.points, bold, dpi);
  made.push_back({design, bold, dpi, font});
  return font;
}

std::wstring Wide(const std::string& utf8) {
  return platform::win32::Utf8ToWide(utf8);
}

FormControls::FormControls(HWND form, const FormLayout& layout)
    : form_(form), layout_(layout), dpi_(DpiOf(form)), controls_(layout.controls.size()) {}

size_t FormControls::Row(std::string_view name) const {
  for (size_t i = 0; i < layout_.controls.size(); ++i) {
    if (layout_.controls[i].name == name) return i;
  }
  throw std::out_of_range("no such control in the form");
}

HWND FormControls::operator[](std::string_view name) const {
  return controls_[Row(name)];
}

HWND FormControls::Make(std::string_view name, int id) {
  size_t row = Row(name);
  const ControlLayout& control = layout_.controls[row];
  ControlClass made = ClassOf(control.kind);
  DWORD style = WS_CHILD | made.style | (control.visible ? WS_VISIBLE : 0);
  controls_[row] = ::CreateWindowExW(
      0, made.window_class, Wide(std::string(control.text)).c_str(), style, 0, 0, 0, 0, form_,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
  Place(row);
  return controls_[row];
}

void FormControls::Adopt(std::string_view name, HWND control) {
  size_t row = Row(name);
  controls_[row] = control;
  Place(row);
}

void FormControls::Place(size_t row) {
  HWND control = controls_[row];
  if (!control) return;
  const ControlLayout& design = layout_.controls[row];
  Bounds at = ScaleToDpi(layout_.ClientBounds(design), dpi_);
  int height = at.height;
  if (design.kind == ControlKind::kDropDownList) height += ScaleToDpi(kOpenListHeight, dpi_);
  ::SetWindowPos(control, nullptr, at.left, at.top, at.width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  if (design.kind != ControlKind::kPicture) {
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(DesignFont(design.bold, dpi_)),
                   TRUE);
  }
  if (design.kind == ControlKind::kDropDownList) SetClosedHeight(control, at.height);
}

void FormControls::LayOut() {
  ::SendMessageW(form_, WM_SETFONT, reinterpret_cast<WPARAM>(FontAt(layout_.font, false, dpi_)),
                 FALSE);
  const int width = ScaleToDpi(layout_.client_width, dpi_);
  const int height = ScaleToDpi(layout_.client_height, dpi_);
  SIZE outer = OuterSizeFor(form_, width, height, dpi_);
  ::SetWindowPos(form_, nullptr, 0, 0, outer.cx, outer.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The client area is what the layout needs; where the frame the system draws is not the one it
  // reported for this resolution, the window is corrected by the difference.
  RECT client;
  ::GetClientRect(form_, &client);
  if (client.right != width || client.bottom != height) {
    ::SetWindowPos(form_, nullptr, 0, 0, outer.cx + width - client.right,
                   outer.cy + height - client.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  for (size_t row = 0; row < controls_.size(); ++row)
    Place(row);
  KeepOnWorkArea(form_);
  ::InvalidateRect(form_, nullptr, TRUE);
}

void FormControls::MoveToDpi(int dpi, const RECT& suggested) {
  dpi_ = dpi;
  ::SetWindowPos(form_, nullptr, suggested.left, suggested.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  LayOut();
}

void CentreOver(HWND window, HWND over) {
  RECT area;
  if (over) {
    ::GetWindowRect(over, &area);
  } else {
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  }
  RECT rect;
  ::GetWindowRect(window, &rect);
  int width = rect.right - rect.left;
  int height = rect.bottom - rect.top;
  int left = area.left + (area.right - area.left - width) / 2;
  int top = area.top + (area.bottom - area.top - height) / 2;
  ::SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND MessageBoxOwner(HWND main_window) {
  std::pair<HWND, HWND> found{main_window, nullptr};
  ::EnumThreadWindows(::GetCurrentThreadId(), &FindOnTopOwned, reinterpret_cast<LPARAM>(&found));
  return found.second ? found.second : main_window;
}

int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  if (!t_box_hook) {
    t_box_hook = ::SetWindowsHookExW(WH_CBT, &FinishNextBox, nullptr, ::GetCurrentThreadId());
  }
  int pressed =
      ::MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(), type | MB_SETFOREGROUND);
  // A box that could not be made leaves the hook behind.
  if (t_box_hook) {
    ::UnhookWindowsHookEx(t_box_hook);
    t_box_hook = nullptr;
  }
  return pressed;
}

DialogTemplate::DialogTemplate(DWORD style, DWORD ex_style) {
  auto* dialog = reinterpret_cast<DLGTEMPLATE*>(words_);
  dialog->style = style;
  dialog->dwExtendedStyle = ex_style;
  dialog->cdit = 0;
  // The menu, class and title arrays that follow stay empty (zero words).
}

void RegisterWindowClassOnce(const wchar_t* name, WNDPROC proc, bool top_level) {
  WNDCLASSW existing{};
  if (::GetClassInfoW(::GetModuleHandleW(nullptr), name, &existing)) return;
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  if (top_level) {
    // The program's own icon where the executable carries it.
    wc.hIcon = ::LoadIconW(wc.hInstance, MAKEINTRESOURCEW(QV_ICON_RESOURCE));
    if (!wc.hIcon) wc.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  }
  wc.lpszClassName = name;
  ::RegisterClassW(&wc);
}

}  // namespace qv::win32
