#pragma once

#include <span>
#include <stdexcept>
#include <string_view>

namespace qv {

// A control's place in its parent's client area, in pixels, as the forms were designed.
struct Bounds {
  int left, top, width, height;

  friend bool operator==(const Bounds&, const Bounds&) = default;
};

// What a control of a form is.
enum class ControlKind {
  kCheckBox,
  kPushButton,
  kOkButton,      // the default button; closes its dialog with the result OK
  kCancelButton,  // pressed by Esc while it can be seen
  kFrame,         // a group box with a title, the parent of its step's label and button
  kLabel,         // centred, word-wrapped in its fixed box
  kLeftLabel,     // left-aligned, word-wrapped in its fixed box
  kMemo,          // a multi-line text control
  kPicture,       // the decoration, stretched to its box, transparent where the picture is
  kGauge,         // a bar with the percentage written over it
  kDropDownList,  // a list to pick from, no typing; its height is the closed box's
};

// One control of a form as it was designed. The views make their widgets from these rows and
// give each widget the row's name.
struct ControlLayout {
  std::string_view name;
  ControlKind kind;
  std::string_view parent;  // the frame it sits in; empty: the form itself
  Bounds bounds;            // in the parent's client area
  std::string_view text;    // caption, frame title or label text
  bool bold;                // the bold style of the controls' font; else the regular one
  bool visible;
};

// A font by its face and size in points.
struct TextFont {
  std::string_view face;
  int points;
};

// The font of every control of the three forms: "MS Sans Serif" 8 points, bold or regular.
inline constexpr TextFont kDesignFont{"MS Sans Serif", 8};

// A form as it was designed: its caption (empty where the program sets it), its client area, its
// own font, and its controls in the order in which they are made (frames before the controls
// they hold; for a dialog, in tab order).
struct FormLayout {
  std::string_view caption;
  int client_width;
  int client_height;
  TextFont font;
  std::span<const ControlLayout> controls;

  // The row of the control with that name; every name a view asks for is there.
  constexpr const ControlLayout& Control(std::string_view name) const {
    for (const ControlLayout& control : controls) {
      if (control.name == name) return control;
    }
    throw std::out_of_range("no such control in the form");
  }

  // The control's bounds in the form's client area: its frame's origin added to its own.
  constexpr Bounds ClientBounds(const ControlLayout& control) const {
    if (control.parent.empty()) return control.bounds;
    Bounds frame = Control(control.parent).bounds;
    return {frame.left + control.bounds.left, frame.top + control.bounds.top, control.bounds.width,
            control.bounds.height};
  }
};

// The screen resolution the forms were designed at. Every position, size and font height is
// multiplied by dpi / 96 on a screen of another resolution, so the forms keep their look at
// every scaling and are exactly as designed at 96.
inline constexpr int kDesignDpi = 96;

// A design length at `dpi`, rounded to the nearest pixel (halves away from zero).
constexpr int ScaleToDpi(int value, int dpi) {
  long long scaled = static_cast<long long>(value) * dpi;
  long long half = kDesignDpi / 2;
  return static_cast<int>(scaled >= 0 ? (scaled + half) / kDesignDpi
                                      : -((-scaled + half) / kDesignDpi));
}

// Design bounds at `dpi`. The edges are scaled rather than the sizes, so that controls that
// meet or line up in the design still do at every scaling.
constexpr Bounds ScaleToDpi(const Bounds& b, int dpi) {
  int left = ScaleToDpi(b.left, dpi);
  int top = ScaleToDpi(b.top, dpi);
  return {left, top, ScaleToDpi(b.left + b.width, dpi) - left,
          ScaleToDpi(b.top + b.height, dpi) - top};
}

}  // namespace qv
