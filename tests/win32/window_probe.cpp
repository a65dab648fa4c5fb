// window_probe.exe: looks at another program's windows the way the system sees them, for the
// scripts that drive the desktop program under wine.
//
//   window_probe wait CAPTION [MS]       waits until a visible window with that caption exists
//   window_probe gone CAPTION [MS]       waits until no visible window has that caption
//   window_probe text CAPTION            prints the texts of the window's static controls
//   window_probe typed CAPTION           prints the text of the control that has the keyboard
//                                        focus in the window (what a user has typed there)
//   window_probe above UPPER LOWER       whether UPPER is above LOWER in the z-order, the box
//                                        owned by LOWER, and the keyboard focus in UPPER
//   window_probe responsive CAPTION MS   for MS milliseconds, asks the window to repaint and to
//                                        answer a message, every 50 ms; fails when it once took
//                                        longer than 250 ms
//   window_probe rect CAPTION            prints the window's outer rectangle on the screen as
//                                        WIDTHxHEIGHT+LEFT+TOP (ImageMagick's -crop geometry)
//   window_probe icon FILE               prints the pixel sizes of the first icon the executable
//                                        carries (the one Explorer shows), smallest first
//
// Captions are UTF-8. Exit status 0 when the check holds, 1 when it does not, 2 on bad use.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/win32/text_win32.h"
#include "platform/win32/windows_api.h"

namespace {

using qv::platform::win32::Utf8ToWide;
using qv::platform::win32::WideToUtf8;

struct Search {
  std::wstring caption;
  HWND found = nullptr;
};

BOOL CALLBACK MatchCaption(HWND window, LPARAM lparam) {
  auto* search = reinterpret_cast<Search*>(lparam);
  wchar_t text[512] = {};
  ::GetWindowTextW(window, text, 512);
  if (::IsWindowVisible(window) && search->caption == text) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

HWND Find(const std::string& caption) {
  Search search{Utf8ToWide(caption)};
  ::EnumWindows(&MatchCaption, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

int Wait(const std::string& caption, int ms, bool present) {
  DWORD end = ::GetTickCount() + static_cast<DWORD>(ms);
  do {
    if ((Find(caption) != nullptr) == present) return 0;
    ::Sleep(50);
  } while (static_cast<LONG>(end - ::GetTickCount()) > 0);
  std::fprintf(stderr, "window_probe: \"%s\" is %s\n", caption.c_str(),
               present ? "not there" : "still there");
  return 1;
}

BOOL CALLBACK PrintStatic(HWND child, LPARAM) {
  wchar_t name[32] = {};
  ::GetClassNameW(child, name, 32);
  if (_wcsicmp(name, L"Static") != 0) return TRUE;
  wchar_t text[4096] = {};
  // WM_GETTEXT is carried across processes for the system's controls.
  ::SendMessageTimeoutW(child, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 1000,
                        nullptr);
  if (text[0]) std::printf("%s\n", WideToUtf8(text).c_str());
  return TRUE;
}

int Text(const std::string& caption) {
  HWND window = Find(caption);
  if (!window) return Wait(caption, 0, true);
  ::EnumChildWindows(window, &PrintStatic, 0);
  return 0;
}

// The keyboard focus of the thread that runs the window; null when there is none.
HWND FocusOf(HWND window) {
  GUITHREADINFO gui{};
  gui.cbSize = sizeof(gui);
  DWORD thread = ::GetWindowThreadProcessId(window, nullptr);
  return ::GetGUIThreadInfo(thread, &gui) ? gui.hwndFocus : nullptr;
}

int Typed(const std::string& caption) {
  HWND window = Find(caption);
  if (!window) return Wait(caption, 0, true);
  HWND focus = FocusOf(window);
  if (!focus || (focus != window && !::IsChild(window, focus))) {
    std::fprintf(stderr, "window_probe: the keyboard focus is not in \"%s\"\n", caption.c_str());
    return 1;
  }
  wchar_t text[4096] = {};
  ::SendMessageTimeoutW(focus, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 1000,
                        nullptr);
  std::printf("%s\n", WideToUtf8(text).c_str());
  return 0;
}

int Above(const std::string& upper_caption, const std::string& lower_caption) {
  HWND upper = Find(upper_caption);
  HWND lower = Find(lower_caption);
  if (!upper || !lower) {
    std::fprintf(stderr, "window_probe: \"%s\" or \"%s\" is not there\n", upper_caption.c_str(),
                 lower_caption.c_str());
    return 1;
  }
  int failures = 0;
  // The top-level windows from the top of the z-order down: the upper one comes first.
  for (HWND w = ::GetTopWindow(nullptr); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
    if (w == upper) break;
    if (w == lower) {
      std::fprintf(stderr, "window_probe: \"%s\" is beneath \"%s\"\n", upper_caption.c_str(),
                   lower_caption.c_str());
      ++failures;
      break;
    }
  }
  if (::GetWindow(upper, GW_OWNER) != lower) {
    std::fprintf(stderr, "window_probe: \"%s\" is not owned by \"%s\"\n", upper_caption.c_str(),
                 lower_caption.c_str());
    ++failures;
  }
  HWND focus = FocusOf(upper);
  if (!focus || (focus != upper && !::IsChild(upper, focus))) {
    std::fprintf(stderr, "window_probe: the keyboard focus is not in \"%s\"\n",
                 upper_caption.c_str());
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}

// How long the window takes to answer a message and to paint what was invalidated, in ms; -1
// when it did not within the limit.
int AnswerTime(HWND window, DWORD limit_ms) {
  DWORD start = ::GetTickCount();
  ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  DWORD_PTR unused = 0;
  if (!::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, limit_ms,
                             &unused)) {
    return -1;
  }
  while (::GetUpdateRect(window, nullptr, FALSE)) {
    if (::GetTickCount() - start > limit_ms) return -1;
    ::Sleep(5);
  }
  return static_cast<int>(::GetTickCount() - start);
}

int Responsive(const std::string& caption, int ms) {
  HWND window = Find(caption);
  if (!window) return Wait(caption, 0, true);
  constexpr DWORD kLimitMs = 250;
  int longest = 0;
  int checks = 0;
  DWORD end = ::GetTickCount() + static_cast<DWORD>(ms);
  while (static_cast<LONG>(end - ::GetTickCount()) > 0 && ::IsWindow(window)) {
    int took = AnswerTime(window, kLimitMs);
    ++checks;
    if (took < 0) {
      std::fprintf(stderr, "window_probe: \"%s\" did not repaint within %lu ms (check %d)\n",
                   caption.c_str(), kLimitMs, checks);
      return 1;
    }
    if (took > longest) longest = took;
    ::Sleep(50);
  }
  std::printf("%d checks, the longest took %d ms\n", checks, longest);
  return 0;
}

int Rect(const std::string& caption) {
  HWND window = Find(caption);
  if (!window) return Wait(caption, 0, true);
  RECT r;
  ::GetWindowRect(window, &r);
  std::printf("%ldx%ld+%ld+%ld\n", r.right - r.left, r.bottom - r.top, r.left, r.top);
  return 0;
}

// The first icon group of an executable, as the system reads it from the file: its entries'
// sizes (0 in the directory means 256).
BOOL CALLBACK FirstName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) {
  *reinterpret_cast<LPWSTR*>(found) = name;
  return FALSE;
}

int Icon(const std::string& file) {
  HMODULE module = ::LoadLibraryExW(Utf8ToWide(file).c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) {
    std::fprintf(stderr, "window_probe: cannot read %s\n", file.c_str());
    return 1;
  }
  LPWSTR first = nullptr;
  ::EnumResourceNamesW(module, MAKEINTRESOURCEW(14), &FirstName,  // RT_GROUP_ICON
                       reinterpret_cast<LONG_PTR>(&first));
  HRSRC group = first ? ::FindResourceW(module, first, MAKEINTRESOURCEW(14)) : nullptr;
  const BYTE* data =
      group ? static_cast<const BYTE*>(::LockResource(::LoadResource(module, group))) : nullptr;
  if (!data) {
    std::fprintf(stderr, "window_probe: %s carries no icon\n", file.c_str());
    return 1;
  }
  // GRPICONDIR: reserved, type, count (three words), then 14-byte entries starting with the
  // width and height bytes.
  int count = data[4] | data[5] << 8;
  std::vector<int> sizes;
  for (int i = 0; i < count; ++i)
    sizes.push_back(data[6 + 14 * i] == 0 ? 256 : data[6 + 14 * i]);
  std::sort(sizes.begin(), sizes.end());
  for (size_t i = 0; i < sizes.size(); ++i)
    std::printf("%s%d", i ? " " : "", sizes[i]);
  std::printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = qv::platform::CommandLineArguments(argc, argv);
  auto number = [&](size_t i, int fallback) {
    return args.size() > i ? std::atoi(args[i].c_str()) : fallback;
  };
  if (args.size() >= 2 && args[0] == "wait") return Wait(args[1], number(2, 30000), true);
  if (args.size() >= 2 && args[0] == "gone") return Wait(args[1], number(2, 30000), false);
  if (args.size() == 2 && args[0] == "text") return Text(args[1]);
  if (args.size() == 2 && args[0] == "typed") return Typed(args[1]);
  if (args.size() == 3 && args[0] == "above") return Above(args[1], args[2]);
  if (args.size() == 3 && args[0] == "responsive") return Responsive(args[1], number(2, 0));
  if (args.size() == 2 && args[0] == "rect") return Rect(args[1]);
  if (args.size() == 2 && args[0] == "icon") return Icon(args[1]);
  std::fprintf(stderr, "window_probe: bad use; see the comment at the top of window_probe.cpp\n");
  return 2;
}
