#include "qt_layout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "qt_gauge.h"
#include "qt_picture.h"

namespace qv::qt {
namespace {

QLabel* MakeLabel(const QString& text, Qt::Alignment alignment, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(alignment | Qt::AlignTop);
  label->setWordWrap(true);
  return label;
}

// The forms were designed in a face that most Linux machines lack, and the face that stands in
// for it is wider: a label whose words would not all fit its box is drawn narrower (its font's
// stretch) rather than cut, so its box, its size in points and its text stay the design's.
void FitIntoBox(QLabel& label, const Bounds& box) {
  constexpr int kNarrowest = 60;  // percent of the face's own width
  for (int stretch = 100; stretch >= kNarrowest; stretch -= 5) {
    QFont font = label.font();
    font.setStretch(stretch);
    QRect needed =
        QFontMetrics(font).boundingRect(QRect(0, 0, box.width, 10 * box.height),
                                        Qt::TextWordWrap | label.alignment(), label.text());
    if (needed.width() <= box.width && needed.height() <= box.height) {
      if (stretch != 100) label.setFont(font);
      return;
    }
  }
}

QWidget* MakeWidget(const ControlLayout& row, QWidget* parent) {
  QString text = Text(row.text);
  switch (row.kind) {
    case ControlKind::kCheckBox:
      return new QCheckBox(text, parent);
    case ControlKind::kPushButton:
    case ControlKind::kOkButton:
    case ControlKind::kCancelButton:
      return new QPushButton(text, parent);
    case ControlKind::kFrame:
      return new QGroupBox(text, parent);
    case ControlKind::kLabel:
      return MakeLabel(text, Qt::AlignHCenter, parent);
    case ControlKind::kLeftLabel:
      return MakeLabel(text, Qt::AlignLeft, parent);
    case ControlKind::kMemo:
      return new QPlainTextEdit(parent);
    case ControlKind::kPicture:
      return new QtPicture(parent);
    case ControlKind::kGauge:
      return new QtGauge(parent);
    case ControlKind::kDropDownList:
      return new QComboBox(parent);
  }
  return new QWidget(parent);
}

}  // namespace

QWidget* MakeControl(const ControlLayout& row, QWidget* parent) {
  QWidget* widget = MakeWidget(row, parent);
  widget->setObjectName(Text(row.name));
  widget->setGeometry(row.bounds.left, row.bounds.top, row.bounds.width, row.bounds.height);
  // The picture has no text; the gauge writes in its form's font.
  if (row.kind != ControlKind::kPicture && row.kind != ControlKind::kGauge) {
    widget->setFont(DesignFont(row.bold));
  }
  if (auto* label = qobject_cast<QLabel*>(widget)) FitIntoBox(*label, row.bounds);
  if (!row.visible) widget->setVisible(false);
  return widget;
}

}  // namespace qv::qt
