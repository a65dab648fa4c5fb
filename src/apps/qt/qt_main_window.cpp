#include "qt_main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include "qt_layout.h"
#include "qt_progress_dialog.h"
#include "shell/main_window_layout.h"

namespace qv::qt {
namespace {

// The platform's message box, centred on the screen rather than over its parent: moved as it is
// shown, once it has its size and before the system shows its window.
class CentredMessageBox final : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = frameGeometry();
    move(screen->availableGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
  }
};

// The parent that keeps a box above every window of the program: the progress dialog while it is
// shown (it stays on top, and a box is kept above the window it belongs to), else the window.
QWidget* BoxParent(QWidget* window) {
  for (auto* progress : window->findChildren<QtProgressDialog*>()) {
    if (progress->isVisible()) return progress;
  }
  return window;
}

// "Description|pattern" as Qt writes a filter: "Description (pattern)", unless the description
// names its patterns already.
QString QtFilter(const std::string& filter) {
  QString text = QString::fromStdString(filter);
  QString description = text.section('|', 0, 0);
  QString pattern = text.section('|', 1, 1);
  if (pattern.isEmpty() || description.contains('(')) return description;
  return description + " (" + pattern + ")";
}

}  // namespace

QtMainWindow::QtMainWindow()
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
  setObjectName("MainForm");
  Place(this, kMainForm);

  // Frames come before the controls they hold, which are their children.
  for (const ControlLayout& control : kMainFormLayout) {
    QWidget* parent = control.parent.empty() ? this : findChild<QWidget*>(Text(control.parent));
    MakeControl(control, parent);
  }
  cbAuto = findChild<QCheckBox*>("cbAuto");
  bRS232 = findChild<QPushButton*>("bRS232");
  bGetParams = findChild<QPushButton*>("bGetParams");
  bLoadProg = findChild<QPushButton*>("bLoadProg");
  bSetParams = findChild<QPushButton*>("bSetParams");
  bService = findChild<QPushButton*>("bService");
  bDoctor = findChild<QPushButton*>("bDoctor");
  Memo = findChild<QPlainTextEdit*>("Memo");

  connect(bRS232, &QPushButton::clicked, this, [this] { Handle(&TMainForm::bRS232Click); });
  connect(bGetParams, &QPushButton::clicked, this, [this] { Handle(&TMainForm::bGetParamsClick); });
  connect(bLoadProg, &QPushButton::clicked, this, [this] { Handle(&TMainForm::bLoadProgClick); });
  connect(bSetParams, &QPushButton::clicked, this, [this] { Handle(&TMainForm::bSetParamsClick); });
  connect(bService, &QPushButton::clicked, this, [this] { Handle(&TMainForm::bServiceClick); });
  connect(bDoctor, &QPushButton::clicked, this, [this] { Handle(&TMainForm::bDoctorClick); });
  connect(cbAuto, &QCheckBox::clicked, this, [this](bool checked) {
    if (form_) form_->Run([&] { form_->cbAutoClick(checked); });
  });
}

void QtMainWindow::Handle(void (TMainForm::*handler)()) {
  TMainForm* form = form_;
  if (form) form->Run([form, handler] { (form->*handler)(); });
}

int QtMainWindow::Box(const MessageBox& box) {
  if (message_hook_) return message_hook_(box);
  CentredMessageBox dialog(box.kind == "ask"    ? QMessageBox::Question
                           : box.kind == "info" ? QMessageBox::Information
                                                : QMessageBox::Critical,
                           QString::fromStdString(box.caption), QString::fromStdString(box.text),
                           QMessageBox::NoButton, BoxParent(this));
  // On top as well, as the progress dialog is.
  dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
  if (box.kind == "ask") {
    dialog.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    dialog.setDefaultButton(QMessageBox::Yes);
    dialog.setEscapeButton(QMessageBox::No);
  } else {
    dialog.setStandardButtons(QMessageBox::Ok);
    dialog.setDefaultButton(QMessageBox::Ok);
  }
  int pressed = dialog.exec();
  return pressed == QMessageBox::Yes ? Messages::kYes : Messages::kNo;
}

void QtMainWindow::ShowError(const std::string& text) {
  Box({"error", "Error", text});
}
void QtMainWindow::ShowInfo(const std::string& text) {
  Box({"info", "Information", text});
}
int QtMainWindow::AskYesNo(const std::string& text) {
  return Box({"ask", "Confirm", text});
}

void QtMainWindow::ShowApplicationError(const std::string& caption, const std::string& text) {
  Box({"application", caption, text});
}

int QtMainWindow::WindowState() const {
  Qt::WindowStates state = windowState();
  if (state & Qt::WindowMinimized) return 1;
  if (state & Qt::WindowMaximized) return 2;
  return 0;
}

void QtMainWindow::SetWindowState(int state) {
  setWindowState(state == 1   ? Qt::WindowMinimized
                 : state == 2 ? Qt::WindowMaximized
                              : Qt::WindowNoState);
}

void QtMainWindow::SetWidth(int value) {
  resize(value - (frameGeometry().width() - width()), height());
}

void QtMainWindow::SetHeight(int value) {
  resize(width(), value - (frameGeometry().height() - height()));
}

void QtMainWindow::SetCaption(const std::string& text) {
  setWindowTitle(QString::fromStdString(text));
}

void QtMainWindow::SetAutoChecked(bool checked) {
  // Set without the click signal: the presenter has already done what the click would do.
  cbAuto->setChecked(checked);
}

void QtMainWindow::SetRS232Enabled(bool enabled) {
  bRS232->setEnabled(enabled);
}

void QtMainWindow::SetJobButtonsEnabled(bool enabled) {
  for (QPushButton* button : {bGetParams, bLoadProg, bSetParams, bService, bDoctor})
    button->setEnabled(enabled);
}

void QtMainWindow::SetMemoLines(const std::vector<std::string>& lines) {
  QStringList text;
  for (const auto& line : lines)
    text << QString::fromStdString(line);
  Memo->setPlainText(text.join('\n'));
}

std::optional<std::filesystem::path> QtMainWindow::ChooseFile(const TOpenDialogSetup& dialog) {
  if (file_hook_) return file_hook_(dialog);
  QString chosen = QFileDialog::getOpenFileName(
      this, QString(), QString::fromStdString(dialog.initial_dir.string()), QtFilter(dialog.filter),
      nullptr, QFileDialog::ReadOnly);
  if (chosen.isEmpty()) return std::nullopt;
  return std::filesystem::path(chosen.toStdString());
}

std::optional<std::filesystem::path> QtMainWindow::ChooseSaveFile(const TSaveDialogSetup& dialog) {
  if (save_hook_) return save_hook_(dialog);
  // The dialog asks before it replaces a file of the chosen name.
  QString chosen = QFileDialog::getSaveFileName(
      this, QString(), QString::fromStdString((dialog.initial_dir / dialog.file_name).string()),
      QtFilter(dialog.filter));
  if (chosen.isEmpty()) return std::nullopt;
  return std::filesystem::path(chosen.toStdString());
}

std::unique_ptr<TProgressFormView> QtMainWindow::CreateProgressView() {
  return std::make_unique<QtProgressDialog>(this);
}

void QtMainWindow::ProcessMessages() {
  QCoreApplication::processEvents();
}

void QtMainWindow::CentreOnScreen() {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = frameGeometry();
  move(screen->availableGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
}

void QtMainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_once_ || !form_) return;
  shown_once_ = true;
  // Centred first as well, so that a message of the start-up sequence (shown over this window)
  // is centred on the screen too.
  CentreOnScreen();
  form_->Run([this] { form_->FormShow(); });
  // The window opens centred: the restored Left and Top give way to the centring.
  CentreOnScreen();
}

void QtMainWindow::closeEvent(QCloseEvent* event) {
  if (form_ && !form_->CanClose()) {
    event->ignore();
    return;
  }
  // The settings are written; an error is reported and the window closes all the same, so that
  // a folder that cannot be written never keeps the program from ending.
  if (form_) form_->Run([this] { form_->FormClose(); });
  event->accept();
}

}  // namespace qv::qt
