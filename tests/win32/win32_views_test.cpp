// The Win32 views on a real (virtual) screen: the three windows made from their layout tables at
// the screen's resolution (the wine stage runs them at 96, 144 and 192 dpi), every text fitting
// its control, the picture and the icon, the progress dialog's Cancel glyph, and the message
// boxes above the progress dialog. They need a display: under wine, an X server.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/message_pump_win32.h"
#include "platform/win32/text_win32.h"
#include "shell/main_window_layout.h"
#include "shell/port_chooser_layout.h"
#include "shell/progress_form.h"
#include "shell/progress_form_layout.h"
#include "win32_dpi.h"
#include "win32_main_window.h"
#include "win32_port_chooser.h"
#include "win32_progress_dialog.h"

// After windows.h, which it needs.
#include <commctrl.h>

namespace qv::win32 {
namespace {

std::string TextOf(HWND window) {
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return platform::win32::WideToUtf8(text);
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  return name;
}

// Lets the windows paint: the pending messages for a little while.
void Settle(platform::win32::Win32MessagePump& pump, int ms = 300) {
  DWORD end = ::GetTickCount() + static_cast<DWORD>(ms);
  while (static_cast<LONG>(end - ::GetTickCount()) > 0) {
    pump.ProcessMessages();
    ::Sleep(10);
  }
}

// A control's bounds in its window's client area.
Bounds ClientBounds(HWND control) {
  RECT r;
  ::GetWindowRect(control, &r);
  ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

SIZE ClientSize(HWND window) {
  RECT r;
  ::GetClientRect(window, &r);
  return {r.right, r.bottom};
}

// The control's pixels as the screen shows them, by rows.
struct Pixels {
  explicit Pixels(HWND control) {
    RECT r;
    ::GetClientRect(control, &r);
    width = r.right;
    height = r.bottom;
    HDC dc = ::GetDC(control);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x)
        colours.push_back(::GetPixel(dc, x, y));
    }
    ::ReleaseDC(control, dc);
  }
  COLORREF At(int x, int y) const { return colours[static_cast<size_t>(y * width + x)]; }
  int width = 0;
  int height = 0;
  std::vector<COLORREF> colours;
};

bool Reddish(COLORREF c) {
  return GetRValue(c) > 150 && GetGValue(c) < 100 && GetBValue(c) < 100;
}

LOGFONTW FontOf(HWND control) {
  LOGFONTW font{};
  ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font,
               &font);
  return font;
}

// The resolution the windows are drawn at. The wine stage sets the screen's resolution in the
// prefix and names it in QV_TEST_DPI, so that a program that ignores it cannot pass at 96.
int ScreenDpi(HWND window) {
  int dpi = DpiOf(window);
  if (const char* expected = std::getenv("QV_TEST_DPI")) {
    EXPECT_EQ(dpi, std::atoi(expected)) << "the windows are not drawn at the screen's resolution";
  }
  return dpi;
}

// A form's control by its row: the main window's by its id; a dialog's by its kind (each dialog
// has one label, one gauge, one list, and its buttons by the ids of their kinds).
HWND FindControl(HWND form, const FormLayout& layout, const ControlLayout& row) {
  if (&layout == &kMainForm) return ::GetDlgItem(form, Win32MainWindow::ControlId(row.name));
  switch (row.kind) {
    case ControlKind::kOkButton:
      return ::GetDlgItem(form, IDOK);
    case ControlKind::kCancelButton:
      return ::GetDlgItem(form, IDCANCEL);
    case ControlKind::kGauge:
      return ::FindWindowExW(form, nullptr, L"TGauge", nullptr);
    case ControlKind::kDropDownList:
      return ::FindWindowExW(form, nullptr, L"ComboBox", nullptr);
    default:
      return ::FindWindowExW(form, nullptr, L"Static", nullptr);
  }
}

// Every control of the form where its table puts it at `dpi`, in the design font made for that
// resolution, with its text, shown or hidden as designed; the form's client area the design's at
// that resolution.
void ExpectLaidOutAt(HWND form, const FormLayout& layout, int dpi) {
  SIZE client = ClientSize(form);
  EXPECT_EQ(client.cx, ScaleToDpi(layout.client_width, dpi)) << layout.caption;
  EXPECT_EQ(client.cy, ScaleToDpi(layout.client_height, dpi)) << layout.caption;
  for (const ControlLayout& row : layout.controls) {
    std::string name(row.name);
    HWND control = FindControl(form, layout, row);
    ASSERT_NE(control, nullptr) << name;
    // A closed drop-down list's window rectangle is its box, without the list.
    EXPECT_EQ(ClientBounds(control), ScaleToDpi(layout.ClientBounds(row), dpi))
        << name << " at " << dpi;
    EXPECT_EQ(::IsWindowVisible(control) != 0, row.visible) << name;
    if (row.kind != ControlKind::kDropDownList) {
      EXPECT_EQ(TextOf(control), row.text) << name;
    }
    if (row.kind == ControlKind::kPicture) continue;
    LOGFONTW font = FontOf(control);
    EXPECT_STREQ(font.lfFaceName, L"MS Sans Serif") << name;
    EXPECT_EQ(font.lfHeight, -::MulDiv(kDesignFont.points, dpi, 72)) << name << " at " << dpi;
    EXPECT_EQ(font.lfWeight >= FW_BOLD, row.bold) << name;
  }
}

// The client area of a form at the screen's resolution: the design's times dpi / 96, within 5 %.
void ExpectSizeFollowsDpi(HWND form, const FormLayout& layout, int dpi) {
  SIZE client = ClientSize(form);
  double width = layout.client_width * dpi / 96.0;
  double height = layout.client_height * dpi / 96.0;
  EXPECT_NEAR(client.cx, width, width * 0.05) << layout.caption << " at " << dpi << " dpi";
  EXPECT_NEAR(client.cy, height, height * 0.05) << layout.caption << " at " << dpi << " dpi";
}

// Whether a control's text fits it as the system draws it: measured with the control's own font
// against its client rectangle, less the room its kind keeps for borders, a glyph or a button.
// Empty when it fits, else what does not.
std::string TextDoesNotFit(HWND control, int dpi) {
  std::wstring cls = ClassOf(control);
  auto style = static_cast<DWORD>(::GetWindowLongPtrW(control, GWL_STYLE));
  std::vector<std::string> texts;
  if (_wcsicmp(cls.c_str(), L"ComboBox") == 0) {
    auto count = static_cast<int>(::SendMessageW(control, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      wchar_t entry[64] = {};
      ::SendMessageW(control, CB_GETLBTEXT, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(entry));
      texts.push_back(platform::win32::WideToUtf8(entry));
    }
  } else if (_wcsicmp(cls.c_str(), L"TGauge") == 0) {
    texts.push_back("100%");
  } else {
    texts.push_back(TextOf(control));
  }
  RECT room;
  ::GetClientRect(control, &room);
  const int edge = SystemMetricAt(SM_CXEDGE, dpi);
  bool wraps = false;
  bool frame = false;
  if (_wcsicmp(cls.c_str(), L"Button") == 0) {
    frame = (style & BS_TYPEMASK) == BS_GROUPBOX;
    // A button's 3-D border and its focus rectangle; a frame's title sits between its corners.
    int inset = frame ? ScaleToDpi(8, dpi) : edge + 1;
    ::InflateRect(&room, -inset, frame ? 0 : -edge);
    BUTTON_IMAGELIST image{};
    if (::SendMessageW(control, BCM_GETIMAGELIST, 0, reinterpret_cast<LPARAM>(&image)) &&
        image.himl) {
      int glyph_width = 0;
      int glyph_height = 0;
      ::ImageList_GetIconSize(image.himl, &glyph_width, &glyph_height);
      room.left += image.margin.left + glyph_width + image.margin.right;
    }
  } else if (_wcsicmp(cls.c_str(), L"ComboBox") == 0) {
    // The selection field, left of the drop-down button.
    room.right -= SystemMetricAt(SM_CXVSCROLL, dpi) + 2 * edge;
    ::InflateRect(&room, 0, -edge);
  } else if (_wcsicmp(cls.c_str(), L"Static") == 0) {
    wraps = true;
  }
  HDC dc = ::GetDC(control);
  HGDIOBJ old =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
  std::string problem;
  for (const std::string& text : texts) {
    std::wstring wide = platform::win32::Utf8ToWide(text);
    RECT needed{0, 0, room.right - room.left, 0};
    UINT format = DT_CALCRECT | DT_NOPREFIX | (wraps ? DT_WORDBREAK : DT_SINGLELINE);
    ::DrawTextW(dc, wide.c_str(), -1, &needed, format);
    int room_height = frame ? ScaleToDpi(16, dpi) : room.bottom - room.top;
    if (needed.right > room.right - room.left || needed.bottom > room_height) {
      problem += "\"" + text + "\" needs " + std::to_string(needed.right) + " x " +
                 std::to_string(needed.bottom) + ", has " + std::to_string(room.right - room.left) +
                 " x " + std::to_string(room_height) + "; ";
    }
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(control, dc);
  return problem;
}

// Runs `look` on the modal dialog the test opens next, once it is up, and then closes it with
// Cancel.
std::function<void(HWND)> g_look_at_modal;
bool g_modal_seen = false;

void CALLBACK LookAtModal(HWND, UINT, UINT_PTR timer, DWORD) {
  // A dialog may be active before the dialog manager has shown it; its controls are then not
  // visible yet, so the look waits for it to be shown.
  HWND dialog = ::GetActiveWindow();
  if (!dialog || _wcsicmp(ClassOf(dialog).c_str(), L"#32770") != 0 || !::IsWindowVisible(dialog))
    return;
  ::KillTimer(nullptr, timer);
  g_modal_seen = true;
  g_look_at_modal(dialog);
  ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

void WhileModal(std::function<void(HWND)> look) {
  g_look_at_modal = std::move(look);
  g_modal_seen = false;
  ::SetTimer(nullptr, 0, 50, &LookAtModal);
}

BOOL CALLBACK CollectVisibleChild(HWND child, LPARAM lparam) {
  if (::IsWindowVisible(child)) reinterpret_cast<std::vector<HWND>*>(lparam)->push_back(child);
  return TRUE;
}

// Checks that the text of every control the user can see in the form fits it.
void ExpectTextsFit(HWND form, int dpi) {
  std::vector<HWND> children;
  ::EnumChildWindows(form, &CollectVisibleChild, reinterpret_cast<LPARAM>(&children));
  EXPECT_FALSE(children.empty());
  for (HWND child : children) {
    if (::GetParent(child) != form) continue;  // a list's own edit or list box
    std::string problem = TextDoesNotFit(child, dpi);
    EXPECT_EQ(problem, "") << "a text is cut off at " << dpi << " dpi in \"" << TextOf(form)
                           << "\"";
  }
}

struct MainWindow : ::testing::Test {
  void SetUp() override {
    // The window of the test before posted the quit message as it went; it would end the
    // modal loops of this test's boxes at once.
    MSG quit;
    while (::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    window.Show(SW_SHOWNORMAL);
    Settle(pump);
  }
  HWND Control(std::string_view name) const {
    return ::GetDlgItem(window.Handle(), Win32MainWindow::ControlId(name));
  }
  platform::win32::Win32MessagePump pump;
  Win32MainWindow window{pump};
};

TEST_F(MainWindow, IsMadeFromTheLayoutTableAtTheScreensResolution) {
  int dpi = ScreenDpi(window.Handle());
  ExpectLaidOutAt(window.Handle(), kMainForm, dpi);
  for (const ControlLayout& row : kMainFormLayout) {
    HWND control = Control(row.name);
    const wchar_t* expected_class =
        row.kind == ControlKind::kLabel || row.kind == ControlKind::kPicture ? L"Static"
        : row.kind == ControlKind::kMemo                                     ? L"Edit"
                                                                             : L"Button";
    EXPECT_EQ(_wcsicmp(ClassOf(control).c_str(), expected_class), 0) << row.name;
  }
}

TEST_F(MainWindow, ItsDialogsAreMadeFromTheirTablesAtTheScreensResolution) {
  int dpi = ScreenDpi(window.Handle());
  {
    TProgressForm progress(window.CreateProgressView());
    Settle(pump, 100);
    HWND dialog = ::FindWindowW(nullptr, L"Progress...");
    ASSERT_NE(dialog, nullptr);
    ExpectLaidOutAt(dialog, kProgressForm, dpi);
  }
  Win32PortChooser chooser(window.Handle());
  std::vector<std::string> entries{"COM1", "COM12", "COM99"};
  int selected = 2;
  WhileModal([&](HWND dialog) { ExpectLaidOutAt(dialog, kPortChooser, dpi); });
  chooser.ShowModal(entries, selected);
  EXPECT_TRUE(g_modal_seen);
}

TEST_F(MainWindow, EveryTextFitsAndTheWindowsFollowTheScreensResolution) {
  int dpi = ScreenDpi(window.Handle());
  ExpectSizeFollowsDpi(window.Handle(), kMainForm, dpi);
  ExpectTextsFit(window.Handle(), dpi);
  {
    TProgressForm progress(window.CreateProgressView());
    HWND dialog = ::FindWindowW(nullptr, L"Progress...");
    ASSERT_NE(dialog, nullptr);
    progress.SetLabel("Не могу подключиться к МК...");
    Settle(pump, 100);
    ExpectSizeFollowsDpi(dialog, kProgressForm, dpi);
    ExpectTextsFit(dialog, dpi);
  }
  Win32PortChooser chooser(window.Handle());
  std::vector<std::string> entries{"COM1", "COM12", "COM99"};
  int selected = 2;
  WhileModal([&](HWND dialog) {
    ExpectSizeFollowsDpi(dialog, kPortChooser, dpi);
    ExpectTextsFit(dialog, dpi);
  });
  chooser.ShowModal(entries, selected);
  EXPECT_TRUE(g_modal_seen);
}

TEST_F(MainWindow, MovingToAMonitorOfAnotherResolutionLaysItOutAgain) {
  int dpi = ScreenDpi(window.Handle());
  // The system's message: the new resolution and where the window is to go.
  auto move_to = [&](HWND form, int to) {
    RECT suggested{40, 30, 40 + 100, 30 + 100};
    ::SendMessageW(form, WM_DPICHANGED, MAKEWPARAM(to, to), reinterpret_cast<LPARAM>(&suggested));
    Settle(pump, 50);
    RECT placed;
    ::GetWindowRect(form, &placed);
    EXPECT_EQ(placed.left, 40);
    EXPECT_EQ(placed.top, 30);
  };
  int other = dpi == 144 ? 192 : 144;
  move_to(window.Handle(), other);
  ExpectLaidOutAt(window.Handle(), kMainForm, other);
  move_to(window.Handle(), dpi);
  ExpectLaidOutAt(window.Handle(), kMainForm, dpi);

  TProgressForm progress(window.CreateProgressView());
  HWND dialog = ::FindWindowW(nullptr, L"Progress...");
  ASSERT_NE(dialog, nullptr);
  move_to(dialog, other);
  ExpectLaidOutAt(dialog, kProgressForm, other);
  BUTTON_IMAGELIST image{};
  ::SendMessageW(::GetDlgItem(dialog, IDCANCEL), BCM_GETIMAGELIST, 0,
                 reinterpret_cast<LPARAM>(&image));
  int glyph_width = 0;
  int glyph_height = 0;
  ::ImageList_GetIconSize(image.himl, &glyph_width, &glyph_height);
  EXPECT_EQ(glyph_width, ScaleToDpi(16, other))
      << "the Cancel glyph is made for the new resolution";
}

// A window that the system placed low on the screen and that then grows for a higher resolution
// comes back onto the work area whole: its lower buttons are not left off the screen.
TEST_F(MainWindow, AWindowGrownForAHigherResolutionStaysOnTheWorkArea) {
  RECT area;
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  RECT suggested{area.right - 60, area.bottom - 40, area.right, area.bottom};
  const int higher = ScreenDpi(window.Handle()) == 192 ? 144 : 192;
  ::SendMessageW(window.Handle(), WM_DPICHANGED, MAKEWPARAM(higher, higher),
                 reinterpret_cast<LPARAM>(&suggested));
  Settle(pump, 50);
  RECT placed;
  ::GetWindowRect(window.Handle(), &placed);
  EXPECT_GE(placed.left, area.left);
  EXPECT_GE(placed.top, area.top);
  EXPECT_LE(placed.right, area.right);
  EXPECT_LE(placed.bottom, area.bottom);
  ExpectLaidOutAt(window.Handle(), kMainForm, higher);
}

TEST_F(MainWindow, CarriesTheProgramsIconAtTheScreensResolution) {
  int dpi = ScreenDpi(window.Handle());
  HICON stock = ::LoadIconW(nullptr, IDI_APPLICATION);
  struct Case {
    WPARAM which;
    int metric;
  };
  for (Case c : {Case{ICON_BIG, SM_CXICON}, Case{ICON_SMALL, SM_CXSMICON}}) {
    auto icon = reinterpret_cast<HICON>(::SendMessageW(window.Handle(), WM_GETICON, c.which, 0));
    ASSERT_NE(icon, nullptr);
    EXPECT_NE(icon, stock);
    ICONINFO info{};
    ASSERT_TRUE(::GetIconInfo(icon, &info));
    BITMAP colour{};
    ::GetObjectW(info.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmWidth, SystemMetricAt(c.metric, dpi));
    // The program's picture, not the system's blank window: the board's green at the left edge,
    // the chip's black left of its letters.
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, info.hbmColor);
    COLORREF board = ::GetPixel(dc, 1, colour.bmHeight / 2);
    COLORREF chip = ::GetPixel(dc, colour.bmWidth / 5, colour.bmHeight / 2);
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    EXPECT_GT(GetGValue(board), GetRValue(board) + 20) << std::hex << board;
    EXPECT_GT(GetGValue(board), GetBValue(board)) << std::hex << board;
    EXPECT_LT(GetRValue(chip) + GetGValue(chip) + GetBValue(chip), 3 * 60) << std::hex << chip;
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
  }
}

TEST_F(MainWindow, DrawsThePictureOverTheWindowsFace) {
  // The picture's corners are transparent (a rounded board); its middle is the board's green and
  // its left end the dark chip. It is decoded at its box's size, so it stays sharp at every
  // resolution.
  int dpi = ScreenDpi(window.Handle());
  auto at = [dpi](int design) { return ScaleToDpi(design, dpi); };
  Pixels picture(Control("Image1"));
  ASSERT_EQ(picture.width, at(240));
  ASSERT_EQ(picture.height, at(40));
  COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(picture.At(0, 0), face);
  EXPECT_EQ(picture.At(picture.width - 1, picture.height - 1), face);
  COLORREF board = picture.At(at(200), at(20));
  EXPECT_GT(GetGValue(board), GetRValue(board) + 40) << std::hex << board;
  EXPECT_GT(GetGValue(board), GetBValue(board) + 20) << std::hex << board;
  COLORREF chip = picture.At(at(14), at(12));
  EXPECT_LT(GetRValue(chip) + GetGValue(chip) + GetBValue(chip), 3 * 60) << std::hex << chip;
}

TEST_F(MainWindow, CancelButtonShowsTheRedCrossBesideItsCaption) {
  TProgressForm progress(window.CreateProgressView());
  Settle(pump);
  HWND dialog = ::FindWindowW(nullptr, L"Progress...");
  ASSERT_NE(dialog, nullptr);
  HWND cancel = ::GetDlgItem(dialog, IDCANCEL);
  EXPECT_EQ(TextOf(cancel), "Cancel");
  Pixels button(cancel);
  int red_left = 0;
  int red_right = 0;
  for (int y = 0; y < button.height; ++y) {
    for (int x = 0; x < button.width; ++x) {
      if (Reddish(button.At(x, y))) ++(x < button.width / 3 ? red_left : red_right);
    }
  }
  EXPECT_GE(red_left, 12) << "a red cross in the left third, before the caption";
  EXPECT_EQ(red_right, 0);
}

// What a message box showed while it was open, seen from a timer of its modal loop.
struct SeenBox {
  std::string caption;
  std::vector<std::string> buttons;
  HWND owner = nullptr;
  bool above_dialog = false;
  bool focus_inside = false;
  std::string focused_button;
  int centre_dx = 9999;
  int centre_dy = 9999;
};

SeenBox g_seen;
HWND g_dialog = nullptr;
int g_answer_key = VK_RETURN;

BOOL CALLBACK CollectButton(HWND child, LPARAM) {
  if (_wcsicmp(ClassOf(child).c_str(), L"Button") == 0 && ::IsWindowVisible(child))
    g_seen.buttons.push_back(TextOf(child));
  return TRUE;
}

// Looks at the box the moment it is up, then answers it with a key press.
void CALLBACK InspectBox(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND box = ::GetActiveWindow();
  if (!box || box == g_dialog || _wcsicmp(ClassOf(box).c_str(), L"#32770") != 0) return;
  ::KillTimer(nullptr, timer);
  g_seen.caption = TextOf(box);
  ::EnumChildWindows(box, &CollectButton, 0);
  g_seen.owner = ::GetWindow(box, GW_OWNER);
  // The top-level windows from the top of the z-order down.
  for (HWND w = ::GetTopWindow(nullptr); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
    if (w == box) {
      g_seen.above_dialog = true;
      break;
    }
    if (w == g_dialog) break;
  }
  HWND focus = ::GetFocus();
  g_seen.focus_inside = focus && ::IsChild(box, focus);
  if (g_seen.focus_inside) g_seen.focused_button = TextOf(focus);
  RECT r;
  RECT area;
  ::GetWindowRect(box, &r);
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  g_seen.centre_dx = (r.left + r.right) / 2 - (area.left + area.right) / 2;
  g_seen.centre_dy = (r.top + r.bottom) / 2 - (area.top + area.bottom) / 2;
  ::PostMessageW(focus ? focus : box, WM_KEYDOWN, static_cast<WPARAM>(g_answer_key), 0);
  ::PostMessageW(focus ? focus : box, WM_KEYUP, static_cast<WPARAM>(g_answer_key), 0);
}

TEST_F(MainWindow, GivesTheKeyboardBackToItsButtonWhenAJobEnds) {
  // A job started with Space from its button, as the presenter runs one: every button disabled,
  // the progress dialog and its closing box over the window. When the buttons come back, the
  // keyboard must be on the button again, so that Tab and Space go on working.
  HWND button = Control("bGetParams");
  ::SetFocus(button);
  ASSERT_EQ(::GetFocus(), button);
  {
    window.SetJobButtonsEnabled(false);
    window.SetRS232Enabled(false);
    TProgressForm progress(window.CreateProgressView());
    Settle(pump, 100);
    g_dialog = ::FindWindowW(nullptr, L"Progress...");
    ::SetTimer(nullptr, 0, 50, &InspectBox);
    window.ShowInfo("Настройки сохранены");
  }
  Settle(pump, 100);
  window.SetJobButtonsEnabled(true);
  window.SetRS232Enabled(true);
  EXPECT_EQ(::GetFocus(), button);
}

TEST_F(MainWindow, MessageBoxesOpenAboveTheProgressDialogWithTheFocus) {
  struct Case {
    const char* name;
    std::function<int(Win32MainWindow&)> show;
    const char* caption;
    std::vector<std::string> buttons;
    std::string focused;
    int result;  // AskYesNo's; -1 for the boxes without a result
  };
  const Case cases[] = {
      {"ShowError",
       [](Win32MainWindow& w) { return w.ShowError("Нет связи с МК ✓"), -1; },
       "Error",
       {"OK"},
       "OK",
       -1},
      {"ShowInfo",
       [](Win32MainWindow& w) { return w.ShowInfo("Сохранено в файл №1"), -1; },
       "Information",
       {"OK"},
       "OK",
       -1},
      {"AskYesNo, Enter",
       [](Win32MainWindow& w) { return w.AskYesNo("Переподключите МК"); },
       "Confirm",
       {"&Yes", "&No"},
       "&Yes",
       Messages::kYes},
  };
  // Off the screen's centre, so that a box centred over its owner would not pass.
  ::SetWindowPos(window.Handle(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  for (const Case& c : cases) {
    for (bool with_dialog : {true, false}) {
      std::string name = std::string(c.name) + (with_dialog ? ", over the dialog" : ", alone");
      std::unique_ptr<TProgressForm> progress;
      if (with_dialog) progress = std::make_unique<TProgressForm>(window.CreateProgressView());
      Settle(pump, 100);
      g_dialog = with_dialog ? ::FindWindowW(nullptr, L"Progress...") : nullptr;
      g_seen = SeenBox{};
      ::SetTimer(nullptr, 0, 50, &InspectBox);
      int result = c.show(window);
      EXPECT_EQ(g_seen.caption, c.caption) << name;
      EXPECT_EQ(g_seen.buttons, c.buttons) << name;
      EXPECT_EQ(g_seen.owner, with_dialog ? g_dialog : window.Handle()) << name;
      if (with_dialog) {
        EXPECT_TRUE(g_seen.above_dialog) << name;
      }
      EXPECT_TRUE(g_seen.focus_inside) << name;
      EXPECT_EQ(g_seen.focused_button, c.focused) << name;
      EXPECT_LE(std::abs(g_seen.centre_dx), 1) << name;
      EXPECT_LE(std::abs(g_seen.centre_dy), 1) << name;
      if (c.result >= 0) {
        EXPECT_EQ(result, c.result) << name;
      }
    }
  }
}

}  // namespace
}  // namespace qv::win32
