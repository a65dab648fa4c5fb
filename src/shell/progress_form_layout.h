#pragma once

#include <array>

#include "shell/form_layout.h"

namespace qv {

// The progress dialog's controls: the stage label docked at the top over the dialog's full width,
// the gauge, and the Cancel button with the platform's Cancel glyph.
inline constexpr std::array<ControlLayout, 3> kProgressFormLayout{{
    {"ProgressLabel", ControlKind::kLabel, "", {0, 0, 261, 41}, "Прогресс", false, true},
    {"ProgressGauge", ControlKind::kGauge, "", {21, 48, 220, 25}, "", false, true},
    {"BitBtn1", ControlKind::kCancelButton, "", {75, 80, 111, 25}, "Cancel", false, true},
}};

// "Progress...": its own font is "System" 10; the label and the button use the design font.
inline constexpr FormLayout kProgressForm{
    "Progress...", 261, 113, {"System", 10}, kProgressFormLayout};

}  // namespace qv
