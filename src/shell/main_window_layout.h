#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace qv {

// A control's place in its parent's client area, in pixels, as the forms were designed.
struct Bounds {
  int left, top, width, height;

  friend bool operator==(const Bounds&, const Bounds&) = default;
};

// What a control of the main window is.
enum class ControlKind {
  kCheckBox,
  kPushButton,
  kFrame,    // a group box with a title, the parent of its step's label and button
  kLabel,    // centred, word-wrapped in its fixed box
  kMemo,     // a multi-line text control
  kPicture,  // the decoration, stretched to its box, transparent where the picture is
};

// One control of the main window as it was designed. Both views make their widgets from these
// rows and give each widget the row's name.
struct ControlLayout {
  std::string_view name;
  ControlKind kind;
  std::string_view parent;  // the frame it sits in; empty: the window itself
  Bounds bounds;            // in the parent's client area
  std::string_view text;    // caption, frame title or label text
  bool bold;                // the bold style of the window's font; else the regular one
  bool visible;
};

// The window: its client area and its font, "MS Sans Serif" 8 points.
inline constexpr int kMainFormClientWidth = 810;
inline constexpr int kMainFormClientHeight = 249;
inline constexpr std::string_view kMainFormFont = "MS Sans Serif";
inline constexpr int kMainFormFontPoints = 8;

// The thirteen controls in the order in which the window declares them (frames before the
// controls they hold). The buttons, the check box and the frames use the bold style.
inline constexpr std::array<ControlLayout, 13> kMainFormLayout{{
    {"cbAuto", ControlKind::kCheckBox, "", {8, 8, 265, 17}, "Искать МК автоматически", true, false},
    // The С, О and М of "СОМ" are Cyrillic letters, as the button has always read.
    {"bRS232", ControlKind::kPushButton, "", {8, 32, 393, 25}, "Выбрать СОМ-порт", true, true},
    {"GroupBox1", ControlKind::kFrame, "", {8, 72, 393, 121}, "Шаг 1", true, true},
    {"Label2",
     ControlKind::kLabel,
     "GroupBox1",
     {40, 16, 313, 57},
     "Для последующего восстановления настроек, сделанных пользователем в текущей версии, или "
     "для переноса текущих настроек в более новые версии считайте текущие настройки МК.",
     false,
     true},
    {"bGetParams",
     ControlKind::kPushButton,
     "GroupBox1",
     {8, 80, 377, 25},
     "Считать настройки из МК",
     true,
     true},
    {"GroupBox2", ControlKind::kFrame, "", {408, 8, 393, 89}, "Шаг 2", true, true},
    {"Label3",
     ControlKind::kLabel,
     "GroupBox2",
     {40, 16, 313, 25},
     "Загрузите новую прошивку в МК.",
     false,
     true},
    {"bLoadProg",
     ControlKind::kPushButton,
     "GroupBox2",
     {8, 48, 377, 25},
     "Загрузить прошивку",
     true,
     true},
    {"GroupBox4", ControlKind::kFrame, "", {408, 112, 393, 81}, "Шаг 3", true, true},
    {"Label1",
     ControlKind::kLabel,
     "GroupBox4",
     {40, 16, 313, 25},
     "Запишите ранее сохраненные настройки в МК",
     false,
     true},
    {"bSetParams",
     ControlKind::kPushButton,
     "GroupBox4",
     {8, 40, 377, 25},
     "Записать настройки в МК",
     true,
     true},
    // The work list of the device search.
    {"Memo", ControlKind::kMemo, "", {552, 176, 57, 17}, "", false, false},
    {"Image1", ControlKind::kPicture, "", {560, 200, 240, 40}, "", false, true},
}};

// The place in the table of the control with that name; every name the views ask for is there.
constexpr size_t IndexOf(std::string_view name) {
  for (size_t i = 0; i < kMainFormLayout.size(); ++i) {
    if (kMainFormLayout[i].name == name) return i;
  }
  throw std::out_of_range("no such control in the main window");
}

constexpr const ControlLayout& LayoutOf(std::string_view name) {
  return kMainFormLayout[IndexOf(name)];
}

// The control's bounds in the window's client area: its frame's origin added to its own.
constexpr Bounds WindowBounds(const ControlLayout& control) {
  if (control.parent.empty()) return control.bounds;
  Bounds frame = LayoutOf(control.parent).bounds;
  return {frame.left + control.bounds.left, frame.top + control.bounds.top, control.bounds.width,
          control.bounds.height};
}

}  // namespace qv
