/*
 * Builds the port dialog from the kPortChooser layout rows, with OK accepting and Cancel rejecting
 * it; ShowModal refills the list, centres the dialog on the primary screen, runs it modally and
 * writes the chosen index back only when it is accepted.
 */
#include "qt_port_chooser.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "qt_layout.h"
#include "shell/port_chooser_layout.h"

namespace qv::qt {

QtPortChooser::QtPortChooser(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName("KV_RS232_SetNumDlg");
  Place(this, kPortChooser);
  // These casts hold only while the layout gives PCB a drop-down kind and the buttons a button
  // kind, since MakeControl builds each widget by its row's kind.
  PCB = static_cast<QComboBox*>(MakeControl(kPortChooser.Control("PCB"), this));
  auto* ok = static_cast<QPushButton*>(MakeControl(kPortChooser.Control("OKBtn"), this));
  ok->setDefault(true);
  auto* cancel = static_cast<QPushButton*>(MakeControl(kPortChooser.Control("CancelBtn"), this));
  MakeControl(kPortChooser.Control("Label1"), this);
  setTabOrder(PCB, ok);
  setTabOrder(ok, cancel);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool QtPortChooser::ShowModal(const std::vector<std::string>& entries, int& selected) {
  PCB->clear();
  for (const auto& entry : entries)
    PCB->addItem(QString::fromStdString(entry));
  PCB->setCurrentIndex(selected);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  }
  PCB->setFocus();
  bool ok = exec() == QDialog::Accepted;
  // On Cancel or close, `selected` keeps the caller's value.
  if (ok) selected = PCB->currentIndex();
  return ok;
}

}  // namespace qv::qt
