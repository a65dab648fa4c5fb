#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string_view>

#include "shell/form_layout.h"

namespace qv {

// The window's client area; its font is the controls' own, kDesignFont.
inline constexpr int kMainFormClientWidth = 810;
inline constexpr int kMainFormClientHeight = 249;

// The controls in the order in which the window declares them (frames before the controls they
// hold). The buttons, the check box and the frames use the bold style. Our additions sit in the
// window's free row under step 1 and move nothing of the established window.
inline constexpr std::array<ControlLayout, 15> kMainFormLayout{{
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
    // The whole service: step 1, step 2, the re-plug and step 3, read back.
    {"bService",
     ControlKind::kPushButton,
     "",
     {8, 208, 393, 25},
     "Обновить прошивку с сохранением настроек",
     true,
     true},
    // The connection diagnosis: what breaks the way to the device, and the file for support.
    {"bDoctor", ControlKind::kPushButton, "", {408, 208, 144, 25}, "Диагностика...", true, true},
    // The work list of the device search.
    {"Memo", ControlKind::kMemo, "", {552, 176, 57, 17}, "", false, false},
    {"Image1", ControlKind::kPicture, "", {560, 200, 240, 40}, "", false, true},
}};

// The window as a form; its caption is the one the start-up sequence sets.
inline constexpr FormLayout kMainForm{"", kMainFormClientWidth, kMainFormClientHeight, kDesignFont,
                                      kMainFormLayout};

// The place in the table of the control with that name; every name the views ask for is there.
constexpr size_t IndexOf(std::string_view name) {
  for (size_t i = 0; i < kMainFormLayout.size(); ++i) {
    if (kMainFormLayout[i].name == name) return i;
  }
  throw std::out_of_range("no such control in the main window");
}

}  // namespace qv
