// The Win32 views on a real (virtual) screen: the main window made from the layout table, its
// picture, the progress dialog's Cancel glyph, and the message boxes above the progress dialog.
// They need a display: under wine, an X server.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/message_pump_win32.h"
#include "platform/win32/text_win32.h"
#include "shell/main_window_layout.h"
#include "shell/progress_form.h"
#include "win32_main_window.h"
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

TEST_F(MainWindow, IsMadeFromTheLayoutTable) {
  RECT client;
  ::GetClientRect(window.Handle(), &client);
  EXPECT_EQ(client.right, kMainFormClientWidth);
  EXPECT_EQ(client.bottom, kMainFormClientHeight);
  for (const ControlLayout& row : kMainFormLayout) {
    std::string name(row.name);
    HWND control = Control(row.name);
    ASSERT_NE(control, nullptr) << name;
    EXPECT_EQ(ClientBounds(control), WindowBounds(row)) << name;
    EXPECT_EQ(::IsWindowVisible(control) != 0, row.visible) << name;
    EXPECT_EQ(TextOf(control), row.text) << name;
    const wchar_t* expected_class =
        row.kind == ControlKind::kLabel || row.kind == ControlKind::kPicture ? L"Static"
        : row.kind == ControlKind::kMemo                                     ? L"Edit"
                                                                             : L"Button";
    EXPECT_EQ(_wcsicmp(ClassOf(control).c_str(), expected_class), 0) << name;
    if (row.kind == ControlKind::kPicture) continue;
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font,
                 &font);
    EXPECT_STREQ(font.lfFaceName, L"MS Sans Serif") << name;
    EXPECT_EQ(font.lfWeight >= FW_BOLD, row.bold) << name;
  }
}

TEST_F(MainWindow, DrawsThePictureOverTheWindowsFace) {
  // The picture's corners are transparent (a rounded board); its middle is the board's green and
  // its left end the dark chip.
  Pixels picture(Control("Image1"));
  ASSERT_EQ(picture.width, 240);
  ASSERT_EQ(picture.height, 40);
  COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(picture.At(0, 0), face);
  EXPECT_EQ(picture.At(239, 39), face);
  COLORREF board = picture.At(200, 20);
  EXPECT_GT(GetGValue(board), GetRValue(board) + 40) << std::hex << board;
  EXPECT_GT(GetGValue(board), GetBValue(board) + 20) << std::hex << board;
  COLORREF chip = picture.At(14, 12);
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
