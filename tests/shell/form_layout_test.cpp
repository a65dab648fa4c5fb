#include <gtest/gtest.h>

#include <string>

#include "shell/main_window_layout.h"
#include "shell/port_chooser_layout.h"
#include "shell/progress_form_layout.h"

namespace qv {
namespace {

const FormLayout* const kForms[] = {&kMainForm, &kProgressForm, &kPortChooser};
const int kDpis[] = {96, 120, 144, 168, 192, 288};

TEST(ScaleToDpi, RoundsToTheNearestPixel) {
  struct Case {
    int value, dpi, scaled;
  };
  const Case cases[] = {
      {810, 96, 810}, {810, 144, 1215}, {810, 192, 1620}, {249, 144, 374},  // 373.5 up
      {13, 120, 16},  {1, 144, 2},      {0, 192, 0},      {-50, 144, -75},  // a negative position
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScaleToDpi(c.value, c.dpi), c.scaled) << c.value << " at " << c.dpi;
}

// At every resolution each control keeps inside its frame and its form, and controls whose edges
// meet or line up in the design still do: the edges are scaled, not the sizes.
TEST(ScaleToDpi, KeepsEveryControlInsideItsFrameAndForm) {
  for (const FormLayout* form : kForms) {
    for (int dpi : kDpis) {
      int width = ScaleToDpi(form->client_width, dpi);
      int height = ScaleToDpi(form->client_height, dpi);
      for (const ControlLayout& row : form->controls) {
        std::string where = std::string(row.name) + " at " + std::to_string(dpi);
        Bounds design = form->ClientBounds(row);
        Bounds at = ScaleToDpi(design, dpi);
        EXPECT_EQ(at.left + at.width, ScaleToDpi(design.left + design.width, dpi)) << where;
        EXPECT_EQ(at.top + at.height, ScaleToDpi(design.top + design.height, dpi)) << where;
        EXPECT_GE(at.left, 0) << where;
        EXPECT_GE(at.top, 0) << where;
        EXPECT_LE(at.left + at.width, width) << where;
        EXPECT_LE(at.top + at.height, height) << where;
        if (row.parent.empty()) continue;
        Bounds frame = ScaleToDpi(form->Control(row.parent).bounds, dpi);
        EXPECT_GE(at.left, frame.left) << where;
        EXPECT_GE(at.top, frame.top) << where;
        EXPECT_LE(at.left + at.width, frame.left + frame.width) << where;
        EXPECT_LE(at.top + at.height, frame.top + frame.height) << where;
      }
    }
  }
}

}  // namespace
}  // namespace qv
