/*
 * Builds the progress form's widgets from the shell's layout table and lets the presenter drive
 * them through the setters. The cancel button and Escape are forwarded to events_. The dialog
 * stays on top and has a title but no close button, and it ignores every close request, so the
 * user can leave it only by cancelling.
 */
#include "qt_progress_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "qt_gauge.h"
#include "qt_layout.h"
#include "shell/progress_form_layout.h"

namespace qv::qt {

QtProgressDialog::QtProgressDialog(QWidget* main_window)
    : QDialog(main_window, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowStaysOnTopHint) {
  setObjectName("ProgressForm");
  Place(this, kProgressForm);
  ProgressLabel = static_cast<QLabel*>(MakeControl(kProgressForm.Control("ProgressLabel"), this));
  ProgressLabel->setAlignment(Qt::AlignCenter);
  ProgressGauge = static_cast<QtGauge*>(MakeControl(kProgressForm.Control("ProgressGauge"), this));
  BitBtn1 = static_cast<QPushButton*>(MakeControl(kProgressForm.Control("BitBtn1"), this));
  BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  // Without this, a focused push button in a QDialog becomes the default and Enter would press
  // Cancel.
  BitBtn1->setAutoDefault(false);
  // Until events_ is set, a click is dropped.
  connect(BitBtn1, &QPushButton::clicked, this, [this] {
    if (events_) events_->BitBtn1Click();
  });
}

void QtProgressDialog::Show() {
  if (QWidget* owner = parentWidget()) {
    QRect over = owner->frameGeometry();
    // Centres on the owner's frame using the size that Place gave the dialog.
    move(over.center() - QPoint(width() / 2, height() / 2));
  }
  show();
}

void QtProgressDialog::SetLabelText(const std::string& text) {
  ProgressLabel->setText(QString::fromStdString(text));
}

void QtProgressDialog::SetGaugePosition(int percent) {
  ProgressGauge->SetProgress(percent);
}

void QtProgressDialog::SetGaugeVisible(bool visible) {
  ProgressGauge->setVisible(visible);
}

void QtProgressDialog::SetCancelVisible(bool visible) {
  BitBtn1->setVisible(visible);
}

void QtProgressDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Escape cancels only while the cancel button shows. It is swallowed either way, so QDialog
    // never hides the dialog on its own.
    if (events_ && BitBtn1->isVisible()) events_->EscapePressed();
    return;
  }
  QDialog::keyPressEvent(event);
}

void QtProgressDialog::closeEvent(QCloseEvent* event) {
  // Alt+F4 and the system menu reach here and are refused.
  event->ignore();
}

}  // namespace qv::qt
