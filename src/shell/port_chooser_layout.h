#pragma once

#include <array>

#include "shell/form_layout.h"

namespace qv {

// The port chooser's controls in tab order (the list, OK, Cancel); the label takes no focus.
inline constexpr std::array<ControlLayout, 4> kPortChooserLayout{{
    {"PCB", ControlKind::kDropDownList, "", {224, 8, 105, 21}, "", false, true},
    {"OKBtn", ControlKind::kOkButton, "", {152, 48, 80, 27}, "OK", false, true},
    {"CancelBtn", ControlKind::kCancelButton, "", {244, 48, 80, 27}, "Cancel", false, true},
    {"Label1",
     ControlKind::kLeftLabel,
     "",
     {8, 8, 201, 13},
     "Выберите последовательный порт",
     false,
     true},
}};

// "Выбор номера порта", in the design font.
inline constexpr FormLayout kPortChooser{"Выбор номера порта", 337, 85, kDesignFont,
                                         kPortChooserLayout};

}  // namespace qv
