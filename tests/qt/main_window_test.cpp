/*
 * Drives the desktop program's Qt main window, progress dialog and port chooser, offscreen,
 * against the in-process simulated device wired up by the Desktop fixture. Layout tests compare
 * each widget's geometry, text, font and visibility with the shared layout tables, and the
 * message-box test checks the boxes' parent and placement. Behaviour tests press buttons with
 * click(), which returns only after the job and its closing message, and answer message boxes and
 * file dialogs through hooks that record what was shown. Checks on a modal dialog are queued with
 * a zero-delay QTimer before the blocking call, so they run inside that dialog's own event loop
 * and close it when done.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "jobs/job_texts.h"
#include "link/device_commands.h"
#include "link/link_texts.h"
#include "link/port_chooser.h"
#include "platform/device_registry.h"
#include "platform/ini_file.h"
#include "qt_desktop.h"
#include "qt_gauge.h"
#include "qt_main_window.h"
#include "qt_message_pump.h"
#include "qt_port_chooser.h"
#include "qt_progress_dialog.h"
#include "shell/main_window_layout.h"
#include "shell/port_chooser_layout.h"
#include "shell/progress_form.h"
#include "shell/progress_form_layout.h"
#include "sim/in_process_device.h"
#include "support/scoped_env.h"

// The sanitizer's leak check at exit: fontconfig keeps caches that it never frees. They are the
// system's, not this program's.
extern "C" const char* __lsan_default_suppressions() {
  // Each line of the returned string is one suppression; a leak: pattern matches any leak whose
  // stack passes through that library.
  return "leak:libfontconfig.so\n";
}

namespace qv {
namespace {

using test::App;
using test::Desktop;

TEST(QtMainWindow, ShowsTheDesignLayout) {
  Desktop d;
  d.window.show();
  EXPECT_EQ(d.window.windowTitle().toStdString(), "Quorvane Holtek  (Версия 04.05.22)");
  // The fixed client size of the design; together with equal minimum and maximum sizes the user
  // cannot change it.
  EXPECT_EQ(d.window.size(), QSize(810, 249));
  EXPECT_EQ(d.window.minimumSize(), d.window.maximumSize()) << "not resizable";
  struct Control {
    const char* name;
    QRect bounds;
    bool visible;
  };
  // QWidget::geometry() is relative to the parent widget, so a control inside a group box is given
  // in that box's coordinates, not the window's.
  const Control controls[] = {
      {"cbAuto", {8, 8, 265, 17}, false},       {"bRS232", {8, 32, 393, 25}, true},
      {"GroupBox1", {8, 72, 393, 121}, true},   {"bGetParams", {8, 80, 377, 25}, true},
      {"GroupBox2", {408, 8, 393, 89}, true},   {"bLoadProg", {8, 48, 377, 25}, true},
      {"GroupBox4", {408, 112, 393, 81}, true}, {"bSetParams", {8, 40, 377, 25}, true},
      {"Memo", {552, 176, 57, 17}, false},      {"Image1", {560, 200, 240, 40}, true},
  };
  for (const auto& c : controls) {
    QWidget* widget = d.Find<QWidget>(c.name);
    ASSERT_NE(widget, nullptr) << c.name;
    EXPECT_EQ(widget->geometry(), c.bounds) << c.name;
    EXPECT_EQ(widget->isVisible(), c.visible) << c.name;
  }
  EXPECT_EQ(d.Find<QPushButton>("bRS232")->text().toStdString(), "Выбрать СОМ-порт");
  EXPECT_TRUE(d.Find<QPushButton>("bRS232")->font().bold());
  EXPECT_FALSE(d.Find<QLabel>("Label3")->font().bold());
  EXPECT_EQ(d.Find<QGroupBox>("GroupBox2")->title().toStdString(), "Шаг 2");
  // The fixture's default hook records every box, so any box raised while the window opens fails
  // the test and prints its kind, caption and text.
  for (const auto& box : d.boxes)
    ADD_FAILURE() << box.kind << " " << box.caption << ": " << box.text;
}

// Every control of a form where its table puts it, in its frame, with its text and style, shown
// or hidden as designed; the form the table's size.
void ExpectFollows(QWidget& form, const FormLayout& layout) {
  // The layout's caption is streamed with the failure so that a mismatch names the form it belongs
  // to.
  EXPECT_EQ(form.size(), QSize(layout.client_width, layout.client_height)) << layout.caption;
  for (const ControlLayout& row : layout.controls) {
    std::string name(row.name);
    QWidget* widget = form.findChild<QWidget*>(name.c_str());
    ASSERT_NE(widget, nullptr) << name;
    // A control placed directly on the form has an empty parent in its table row; otherwise the
    // row names the parent's objectName.
    QString parent = widget->parentWidget() == &form ? "" : widget->parentWidget()->objectName();
    EXPECT_EQ(parent.toStdString(), row.parent) << name;
    EXPECT_EQ(widget->geometry(),
              QRect(row.bounds.left, row.bounds.top, row.bounds.width, row.bounds.height))
        << name;
    EXPECT_EQ(widget->isVisible(), row.visible) << name;
    // The compared text depends on the kind: a frame's group-box title, a label's text, any
    // button's text (check boxes included); any other widget compares as an empty string, so its
    // row must carry no text.
    std::string text =
        row.kind == ControlKind::kFrame ? qobject_cast<QGroupBox*>(widget)->title().toStdString()
        : qobject_cast<QLabel*>(widget) ? qobject_cast<QLabel*>(widget)->text().toStdString()
        : qobject_cast<QAbstractButton*>(widget)
            ? qobject_cast<QAbstractButton*>(widget)->text().toStdString()
            : "";
    EXPECT_EQ(text, row.text) << name;
    // Pictures and gauges carry no text font of their own, so their bold flag and point size are
    // not compared.
    if (row.kind != ControlKind::kPicture && row.kind != ControlKind::kGauge) {
      EXPECT_EQ(widget->font().bold(), row.bold) << name;
      EXPECT_EQ(widget->font().pointSize(), kDesignFont.points) << name;
    }
    // Whatever face stands in for the design's, every word of a label is inside its box.
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      // The wrap area is ten times the control's height so that overflowing text shows up as a
      // taller rectangle; say, a 17-pixel label whose text wraps onto two lines needs about twice
      // that and fails the height check.
      QRect needed = QFontMetrics(label->font())
                         .boundingRect(QRect(0, 0, row.bounds.width, 10 * row.bounds.height),
                                       Qt::TextWordWrap | label->alignment(), label->text());
      EXPECT_LE(needed.width(), row.bounds.width) << name;
      EXPECT_LE(needed.height(), row.bounds.height) << name;
    }
  }
}

TEST(QtMainWindow, FollowsTheSharedLayoutTable) {
  Desktop d;
  d.window.show();
  ExpectFollows(d.window, kMainForm);
}

// A progress dialog over a window, shown by its presenter as a job shows it.
struct ShownProgressDialog {
  // Members are built in declaration order, so App() runs before the QWidget members need a
  // QApplication.
  QApplication& app = App();
  QWidget owner;
  qt::QtProgressDialog* dialog = new qt::QtProgressDialog(&owner);
  TProgressForm form{std::unique_ptr<TProgressFormView>(dialog)};
};

TEST(QtDialogs, FollowTheirSharedLayoutTables) {
  ShownProgressDialog progress;
  ExpectFollows(*progress.dialog, kProgressForm);
  EXPECT_EQ(progress.dialog->windowTitle().toStdString(), kProgressForm.caption);

  qt::QtPortChooser chooser(nullptr);
  // ShowModal blocks in the dialog's event loop; the zero-delay timer, bound to the chooser, fires
  // inside that loop, checks the layout and rejects so ShowModal returns.
  QTimer::singleShot(0, &chooser, [&] {
    ExpectFollows(chooser, kPortChooser);
    chooser.reject();
  });
  int selected = 0;
  chooser.ShowModal({"COM1"}, selected);
  // The title is read after the dialog has closed; closing it does not clear it.
  EXPECT_EQ(chooser.windowTitle().toStdString(), kPortChooser.caption);
}

TEST(QtMainWindow, DrawsThePictureOverTheWindowsFace) {
  Desktop d;
  d.window.show();
  QWidget* picture = d.Find<QWidget>("Image1");
  // grab() renders the whole window into an image, so the picture's geometry gives its pixels
  // directly in the image's coordinates.
  QImage shot = d.window.grab().toImage();
  QPoint at = picture->geometry().topLeft();
  QColor face = d.window.palette().color(QPalette::Window);
  // The picture's corners are transparent (a rounded board); its middle is the board's green and
  // its left end the dark chip.
  EXPECT_EQ(shot.pixelColor(at).rgb(), face.rgb());
  // (239, 39) is the bottom-right pixel of the 240×40 picture, the opposite corner to its
  // top-left.
  EXPECT_EQ(shot.pixelColor(at + QPoint(239, 39)).rgb(), face.rgb());
  QColor board = shot.pixelColor(at + QPoint(200, 20));
  // Green must lead red by more than 40 and blue by more than 20, margins that a grey or the
  // window face would not meet.
  EXPECT_GT(board.green(), board.red() + 40) << board.name().toStdString();
  EXPECT_GT(board.green(), board.blue() + 20) << board.name().toStdString();
  QColor chip = shot.pixelColor(at + QPoint(14, 12));
  // A channel sum under 180 means the three channels average below 60, i.e. a dark pixel.
  EXPECT_LT(chip.red() + chip.green() + chip.blue(), 3 * 60) << chip.name().toStdString();
}

TEST(QtMainWindow, MessageBoxesOpenAboveTheProgressDialogCentredOnTheScreen) {
  struct Case {
    const char* name;
    std::function<int(qt::QtMainWindow&)> show;
    const char* caption;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton press;  // the default button, pressed by the test
    int result;                         // AskYesNo's; -1 for the boxes without a result
  };
  const Case cases[] = {
      {"ShowError", [](qt::QtMainWindow& w) { return w.ShowError("Нет связи с МК"), -1; }, "Error",
       QMessageBox::Ok, QMessageBox::Ok, -1},
      {"ShowInfo", [](qt::QtMainWindow& w) { return w.ShowInfo("Сохранено"), -1; }, "Information",
       QMessageBox::Ok, QMessageBox::Ok, -1},
      {"AskYesNo", [](qt::QtMainWindow& w) { return w.AskYesNo("Переподключите МК"); }, "Confirm",
       QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, Messages::kYes},
  };
  Desktop d;
  // With no hook the window shows a real QMessageBox, which the queued lambda then finds as the
  // active modal widget.
  d.window.SetMessageHook(nullptr);
  d.window.show();
  // Off the screen's centre, so that a box centred over its parent would not pass.
  d.window.move(0, 0);
  for (const Case& c : cases) {
    for (bool with_dialog : {true, false}) {
      std::string name = std::string(c.name) + (with_dialog ? ", over the dialog" : ", alone");
      // Declared inside the loop, so each pass starts from a fresh form, with a progress dialog
      // only in the passes that create one.
      std::unique_ptr<TProgressForm> progress;
      if (with_dialog) progress = std::make_unique<TProgressForm>(d.window.CreateProgressView());
      // Null in the passes without a progress form, where the box's parent must then be the window
      // itself.
      QWidget* dialog = d.window.findChild<qt::QtProgressDialog*>("ProgressForm");
      bool seen = false;
      // Queued before the box opens; it runs inside the box's modal loop. A failed ASSERT here
      // leaves only the lambda, and seen then stays false for the check after the call.
      QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr) << name;
        seen = true;
        EXPECT_EQ(box->windowTitle().toStdString(), c.caption) << name;
        EXPECT_EQ(box->standardButtons(), c.buttons) << name;
        EXPECT_EQ(box->parentWidget(), with_dialog ? dialog : &d.window) << name;
        EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint) << name;
        EXPECT_EQ(box->defaultButton(), box->button(c.press)) << name;
        QRect screen = box->screen()->availableGeometry();
        QPoint off = box->frameGeometry().center() - screen.center();
        // The box's frame centre must be within 2 pixels (Manhattan) of the available screen's
        // centre, which leaves room for rounding on odd sizes.
        EXPECT_LE(off.manhattanLength(), 2) << name;
        // Clicking the expected default button closes the box and lets the show call return its
        // answer.
        box->button(c.press)->click();
      });
      int result = c.show(d.window);
      EXPECT_TRUE(seen) << name;
      // Only AskYesNo returns an answer; the other cases carry -1 and skip the comparison.
      if (c.result >= 0) {
        EXPECT_EQ(result, c.result) << name;
      }
    }
  }
}

TEST(QtMainWindow, AJobRunFromItsButtonEndsWithItsMessage) {
  Desktop d;
  d.window.show();
  std::vector<bool> buttons_enabled;
  // The hook runs while the job is still going, so it sees the state at the closing message: the
  // buttons, the dialog, the gauge and the hidden cancel button.
  d.window.SetMessageHook([&](const qt::QtMainWindow::MessageBox& box) {
    d.boxes.push_back(box);
    buttons_enabled.push_back(d.Find<QPushButton>("bLoadProg")->isEnabled());
    auto* progress = d.window.findChild<qt::QtProgressDialog*>("ProgressForm");
    EXPECT_NE(progress, nullptr) << "the closing message comes while the dialog is open";
    if (progress) {
      EXPECT_TRUE(progress->isVisible());
      EXPECT_EQ(progress->findChild<qt::QtGauge*>("ProgressGauge")->Text().toStdString(), "100%");
      EXPECT_FALSE(progress->findChild<QPushButton*>("BitBtn1")->isVisible());
    }
    return Messages::kYes;
  });
  d.Find<QPushButton>("bGetParams")->click();
  ASSERT_EQ(d.boxes.size(), 1u);
  EXPECT_EQ(d.boxes[0].kind, "info");
  EXPECT_EQ(d.boxes[0].caption, "Information");
  // rfind with position 0 finds the prefix only at the start, so this is a starts-with test.
  EXPECT_EQ(d.boxes[0].text.rfind(texts::kSavedToFile, 0), 0u) << d.boxes[0].text;
  EXPECT_EQ(buttons_enabled, std::vector<bool>{false}) << "job buttons off while the job runs";
  EXPECT_TRUE(d.Find<QPushButton>("bLoadProg")->isEnabled());
  // Lets queued events run before the test checks that the dialog is gone.
  QApplication::processEvents();
  EXPECT_EQ(d.window.findChild<qt::QtProgressDialog*>("ProgressForm"), nullptr)
      << "the dialog is gone with the job";
  // What follows the prefix is the saved file's name, relative to the fixture's temporary folder.
  std::string saved = d.boxes[0].text.substr(std::string(texts::kSavedToFile).size());
  EXPECT_TRUE(std::filesystem::exists(d.dir / saved)) << saved;
}

// The diagnosis from its button on this machine's own facts: the finding in the Information box,
// the offer of the bundle, the bundle saved where the save dialog says; the job buttons, the
// diagnosis' own among them, off meanwhile.
TEST(QtMainWindow, TheDiagnosisButtonReportsAndSavesTheBundle) {
  Desktop d;
  d.window.show();
  std::vector<bool> enabled;
  d.window.SetMessageHook([&](const qt::QtMainWindow::MessageBox& box) {
    d.boxes.push_back(box);
    // The OR makes the entry false only when both buttons are off at the time of the message.
    enabled.push_back(d.Find<QPushButton>("bDoctor")->isEnabled() ||
                      d.Find<QPushButton>("bGetParams")->isEnabled());
    return Messages::kYes;
  });
  std::vector<TSaveDialogSetup> asked;
  // Stands in for the save dialog: records its setup and answers with a path in the temporary
  // folder, where the bundle must then appear.
  d.window.SetSaveHook([&](const TSaveDialogSetup& dialog) -> std::optional<std::filesystem::path> {
    asked.push_back(dialog);
    return d.dir / "report.zip";
  });
  d.Find<QPushButton>("bDoctor")->click();
  ASSERT_EQ(d.boxes.size(), 2u);
  EXPECT_EQ(d.boxes[0].kind, "info");
  EXPECT_EQ(d.boxes[0].caption, "Information");
  EXPECT_NE(d.boxes[0].text.find("МК"), std::string::npos) << d.boxes[0].text;
  EXPECT_EQ(d.boxes[1].kind, "ask");
  EXPECT_EQ(d.boxes[1].text, "Сохранить отчёт для службы поддержки?");
  // One false for each of the two boxes: the finding and the offer both come while the job still
  // holds the buttons.
  EXPECT_EQ(enabled, (std::vector<bool>{false, false}));
  EXPECT_TRUE(d.Find<QPushButton>("bDoctor")->isEnabled());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].initial_dir, d.dir);
  EXPECT_TRUE(std::filesystem::exists(d.dir / "report.zip"));
}

TEST(QtMainWindow, ClosingWritesTheSettingsButNotWhileAJobRuns) {
  Desktop d;
  d.window.show();
  bool closed_during_job = true;
  d.window.SetMessageHook([&](const qt::QtMainWindow::MessageBox&) {
    // The hook runs during the job; close() returns false when the window refuses to close.
    closed_during_job = d.window.close();
    return Messages::kYes;
  });
  d.Find<QPushButton>("bGetParams")->click();
  EXPECT_FALSE(closed_during_job) << "the window stays while its job runs";
  EXPECT_TRUE(d.window.isVisible());
  EXPECT_TRUE(d.window.close());
  TIniFile ini(d.dir / "quorvane.ini");
  // Each default differs from the value expected, so a key missing from the file fails instead of
  // passing on its default.
  EXPECT_EQ(ini.ReadInteger("RS232", "Port", 0), 1);
  EXPECT_EQ(ini.ReadInteger("Common", "Auto", -1), 0);
  EXPECT_EQ(ini.ReadInteger("MainWindow", "State", -1), 0);
}

// A firmware image for the simulated device: one page and its trailer.
std::filesystem::path WriteRom(const std::filesystem::path& folder) {
  std::vector<uint8_t> rom(1024 + 7, 0x5A);
  const uint8_t trailer[7] = {0x21, 0x05, 0x04, 0x00, 0x00, 0x01, 0x00};
  std::copy(std::begin(trailer), std::end(trailer), rom.end() - 7);
  std::filesystem::path path = folder / "прошивка.rom";
  // The temporary ofstream is flushed and closed at the end of the statement, so the file is
  // complete before its path is returned.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(rom.data()), static_cast<std::streamsize>(rom.size()));
  return path;
}

TEST(QtMainWindow, AnUploadFromItsButtonFirstSavesTheDevicesSettings) {
  Desktop d;
  d.window.show();
  std::filesystem::path rom = WriteRom(d.dir);
  d.window.SetFileHook([&](const TOpenDialogSetup&) { return rom; });
  std::vector<std::string> labels;
  // A zero-interval timer fires whenever the event loop runs during the job and samples the
  // progress label; only a change from the last sample is recorded.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* label = d.window.findChild<QLabel*>("ProgressLabel")) {
      std::string text = label->text().toStdString();
      if (labels.empty() || labels.back() != text) labels.push_back(text);
    }
  });
  poll.start(0);
  d.Find<QPushButton>("bLoadProg")->click();
  poll.stop();
  ASSERT_EQ(d.boxes.size(), 1u);
  EXPECT_EQ(d.boxes[0].text, texts::kUploadDone) << "the closing message stays the system's";
  std::filesystem::path copies = d.dir / "safety-copies";
  std::vector<std::filesystem::path> written;
  for (const auto& e : std::filesystem::directory_iterator(copies))
    written.push_back(e.path());
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(std::filesystem::file_size(written[0]), 4066u);
  // One entry in the model's program log: the upload reached the device once.
  EXPECT_EQ(d.device.Model().program_log.size(), 1u);
  EXPECT_NE(std::find(labels.begin(), labels.end(), texts::kSavingSettings), labels.end())
      << "the dialog showed the copy's stage";
}

// A settings store that does not answer: the question names the reason, and No leaves the
// device as it was; SafetyCopy=0 in the ini file makes no copy and asks nothing.
TEST(QtMainWindow, WhenNoCopyCanBeMadeTheUserDecides) {
  Desktop d;
  std::filesystem::path rom = WriteRom(d.dir);
  d.window.SetFileHook([&](const TOpenDialogSetup&) { return rom; });
  d.window.SetMessageHook([&](const qt::QtMainWindow::MessageBox& box) {
    d.boxes.push_back(box);
    return Messages::kNo;
  });
  // The fault is planned before the window is shown, so every block read of the safety copy goes
  // unanswered.
  d.device.device.Plan().Add(sim::FaultRule(sim::FaultKind::kSilent).For(device::kReadBlock));
  d.window.show();
  d.Find<QPushButton>("bLoadProg")->click();
  ASSERT_EQ(d.boxes.size(), 1u);
  EXPECT_EQ(d.boxes[0].kind, "ask");
  EXPECT_EQ(d.boxes[0].caption, "Confirm");
  EXPECT_EQ(d.boxes[0].text,
            std::string(texts::kSafetyCopyFailed) + texts::kNoLink + texts::kGoOnWithoutSafetyCopy);
  // Only identify and block-read commands reached the device: after No, nothing was written.
  for (uint8_t cmd : d.device.Model().Commands()) {
    EXPECT_TRUE(cmd == device::kIdentify || cmd == device::kReadBlock) << int(cmd);
  }
  EXPECT_TRUE(d.device.Model().program_log.empty());
  EXPECT_TRUE(d.window.close());

  // Turned off by hand in the ini file, which the window's own write at close keeps.
  TIniFile(d.dir / "quorvane.ini").WriteString("Common", "SafetyCopy", "0");
  // The second window uses the first one's executable, so it finds the ini file in that same
  // folder.
  Desktop again(d.executable);
  again.window.SetFileHook([&](const TOpenDialogSetup&) { return rom; });
  again.window.show();
  again.Find<QPushButton>("bLoadProg")->click();
  ASSERT_EQ(again.boxes.size(), 1u);
  EXPECT_EQ(again.boxes[0].text, texts::kUploadDone);
  // With the safety copy off, the single block read left is the one the upload itself makes at its
  // end.
  EXPECT_EQ(again.device.Model().CountOf(device::kReadBlock), 1u) << "only the closing read";
  EXPECT_TRUE(again.window.close());
  EXPECT_EQ(TIniFile(d.dir / "quorvane.ini").ReadString("Common", "SafetyCopy", ""), "0");
}

// Installed in /usr/bin, the program keeps its ini file in the user's config folder and backs up
// into the user's documents folder, and writes nothing beside itself.
TEST(QtMainWindow, AnInstalledProgramWorksInTheUsersFolders) {
  // An executable path under /usr/bin, which the test never writes to.
  Desktop d("/usr/bin/quorvane");
  std::filesystem::path home = d.dir / "home", documents = home / "Документы";
  std::filesystem::create_directories(documents);
  std::filesystem::create_directories(home / ".config");
  // The user's documents folder is declared in user-dirs.dirs under HOME, as the program looks it
  // up.
  std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n";
  test::ScopedEnv home_env("HOME", home.string());
  // XDG_CONFIG_HOME is unset so the config folder falls back to HOME/.config. Both variables
  // change after the Desktop is built, so folders must be resolved no earlier than show().
  test::ScopedEnv config_env("XDG_CONFIG_HOME", std::nullopt);

  d.window.show();
  EXPECT_EQ(std::filesystem::current_path(), documents);
  d.Find<QPushButton>("bGetParams")->click();
  ASSERT_EQ(d.boxes.size(), 1u);
  ASSERT_EQ(d.boxes[0].kind, "info") << d.boxes[0].text;
  std::string saved = d.boxes[0].text.substr(std::string(texts::kSavedToFile).size());
  EXPECT_EQ(std::filesystem::file_size(documents / saved), 4066u) << saved;
  EXPECT_TRUE(d.window.close());
  TIniFile ini(home / ".config" / "quorvane" / "quorvane.ini");
  EXPECT_EQ(ini.ReadInteger("RS232", "Port", 0), 1);
  EXPECT_FALSE(std::filesystem::exists("/usr/bin/quorvane.ini"));
}

TEST(QtPortChooser, OffersTheEntriesWithTheCurrentOneSelected) {
  struct Case {
    const char* name;
    int initial;
    std::function<void(QDialog&)> user;
    bool ok;
    int selected;
  };
  // Returns a step that clicks the named button of whatever dialog it is given.
  auto press = [](const char* button) {
    return [button](QDialog& dialog) { dialog.findChild<QPushButton*>(button)->click(); };
  };
  auto pick_first_then_ok = [](QDialog& dialog) {
    dialog.findChild<QComboBox*>("PCB")->setCurrentIndex(0);
    dialog.findChild<QPushButton*>("OKBtn")->click();
  };
  auto esc = [](QDialog& dialog) {
    // sendEvent delivers the key synchronously to the dialog, as a key press from the user would
    // arrive.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &key);
  };
  const Case cases[] = {
      {"OK without a change", 1, press("OKBtn"), true, 1},
      {"COM1 and OK", 1, pick_first_then_ok, true, 0},
      {"Cancel", 1, press("CancelBtn"), false, 1},
      {"Esc", 1, esc, false, 1},
      {"no entry selected, OK", -1, press("OKBtn"), true, -1},
  };
  App();
  for (const auto& c : cases) {
    qt::QtPortChooser chooser(nullptr);
    std::vector<std::string> offered;
    // Bound to the chooser so it runs inside ShowModal's loop, records the offered list and its
    // selection, then acts as the case's user.
    QTimer::singleShot(0, &chooser, [&] {
      auto* list = chooser.findChild<QComboBox*>("PCB");
      for (int i = 0; i < list->count(); ++i)
        offered.push_back(list->itemText(i).toStdString());
      EXPECT_EQ(list->currentIndex(), c.initial) << c.name;
      EXPECT_FALSE(list->isEditable()) << c.name;
      EXPECT_TRUE(chooser.findChild<QPushButton*>("OKBtn")->isDefault()) << c.name;
      c.user(chooser);
    });
    // In and out: Cancel and Esc leave the initial index as it was, OK writes the combo box's
    // index.
    int selected = c.initial;
    EXPECT_EQ(chooser.ShowModal({"COM1", "COM4"}, selected), c.ok) << c.name;
    EXPECT_EQ(selected, c.selected) << c.name;
    EXPECT_EQ(offered, (std::vector<std::string>{"COM1", "COM4"})) << c.name;
    EXPECT_EQ(chooser.windowTitle().toStdString(), "Выбор номера порта") << c.name;
  }
}

TEST(QtProgressDialog, EscPressesCancelOnlyWhileItIsVisible) {
  ShownProgressDialog progress;
  qt::QtProgressDialog* dialog = progress.dialog;
  TProgressForm& form = progress.form;
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
  // With Cancel hidden, Esc is ignored: Cancelled stays false.
  form.ShowCancel(false);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(dialog, &esc);
  EXPECT_FALSE(form.Cancelled());
  EXPECT_TRUE(dialog->isVisible()) << "Esc never closes the dialog";
  form.ShowCancel(true);
  QApplication::sendEvent(dialog, &esc);
  // Esc with Cancel shown marks the form cancelled; the dialog stays until the job ends.
  EXPECT_TRUE(form.Cancelled());
  EXPECT_TRUE(dialog->isVisible());
}

}  // namespace
}  // namespace qv
