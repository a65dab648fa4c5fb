#pragma once

#include <QFont>
#include <QString>
#include <QWidget>
#include <string_view>

#include "shell/form_layout.h"

namespace qv::qt {

inline QString Text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// A font of the forms where the machine has it, else the nearest sans serif face.
inline QFont FontOf(TextFont design, bool bold = false) {
  QFont font(Text(design.face), design.points);
  font.setStyleHint(QFont::SansSerif);
  font.setBold(bold);
  return font;
}

// The controls' font: "MS Sans Serif" 8 points, regular or bold.
inline QFont DesignFont(bool bold = false) {
  return FontOf(kDesignFont, bold);
}

// The widget of a layout row, a child of `parent`: of the row's kind, with its text, name, bounds
// and font, hidden where the row says so. Qt scales the design's pixels and points with the
// screen itself (the screen's own scaling, QT_SCALE_FACTOR).
QWidget* MakeControl(const ControlLayout& row, QWidget* parent);

// Gives a form its design's caption, fixed client size and own font.
inline void Place(QWidget* form, const FormLayout& layout) {
  form->setWindowTitle(Text(layout.caption));
  form->setFixedSize(layout.client_width, layout.client_height);
  form->setFont(FontOf(layout.font));
}

}  // namespace qv::qt
