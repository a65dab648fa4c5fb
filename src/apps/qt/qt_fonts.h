#pragma once

#include <QFont>

#include "shell/main_window_layout.h"

namespace qv::qt {

// The windows' font: "MS Sans Serif" 8 points where the machine has it, else the nearest sans
// serif face.
inline QFont DesignFont(bool bold = false) {
  QFont font(QString::fromUtf8(kMainFormFont.data(), static_cast<qsizetype>(kMainFormFont.size())),
             kMainFormFontPoints);
  font.setStyleHint(QFont::SansSerif);
  font.setBold(bold);
  return font;
}

}  // namespace qv::qt
