#include "qt_layout.h"

#include <QCheckBox>
#include <QComboBox>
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
  if (!row.visible) widget->setVisible(false);
  return widget;
}

}  // namespace qv::qt
