// Step 3 of the Qt window says what it will change before it writes: the question over the
// progress dialog, No leaving the device as it was, and Preview=0 in the ini file writing without
// it.

#include <gtest/gtest.h>

#include <QLabel>
#include <filesystem>
#include <string>

#include "jobs/job_texts.h"
#include "link/device_commands.h"
#include "platform/ini_file.h"
#include "qt_desktop.h"
#include "qt_gauge.h"
#include "qt_progress_dialog.h"

namespace qv {
namespace {

using test::Desktop;

TEST(QtRestoreQuestion, StepThreeSaysWhatItWillChangeAndOnlyYesWrites) {
  Desktop d;
  d.window.show();
  d.Find<QPushButton>("bGetParams")->click();
  ASSERT_EQ(d.boxes.size(), 1u);
  std::filesystem::path backup =
      d.dir / d.boxes[0].text.substr(std::string(texts::kSavedToFile).size());
  d.device.Model().settings[130] ^= 0xFF;  // a byte of area 2 (128, 100 bytes)
  d.device.Model().ClearLog();
  d.boxes.clear();

  d.window.SetFileHook([&](const TOpenDialogSetup&) { return backup; });
  std::string label, gauge;
  d.window.SetMessageHook([&](const qt::QtMainWindow::MessageBox& box) {
    d.boxes.push_back(box);
    if (box.text == texts::kReplugPrompt) return Messages::kYes;
    if (auto* progress = d.window.findChild<qt::QtProgressDialog*>("ProgressForm")) {
      label = progress->findChild<QLabel*>("ProgressLabel")->text().toStdString();
      gauge = progress->findChild<qt::QtGauge*>("ProgressGauge")->Text().toStdString();
    }
    return Messages::kNo;
  });
  d.Find<QPushButton>("bSetParams")->click();
  ASSERT_EQ(d.boxes.size(), 2u);
  EXPECT_EQ(d.boxes[1].kind, "ask");
  EXPECT_EQ(d.boxes[1].caption, "Confirm");
  EXPECT_EQ(d.boxes[1].text, "Будет изменена область 2 (1 байт). Записать?");
  EXPECT_EQ(label, texts::kReadingSettings) << "asked over the dialog, after the areas were read";
  EXPECT_EQ(gauge, "100%");
  EXPECT_EQ(d.device.Model().CountOf(device::kBeginArea), 0u) << "No writes nothing";
  EXPECT_TRUE(d.window.close());

  // Turned off by hand in the ini file, which the window's own write at close keeps.
  TIniFile(d.dir / "quorvane.ini").WriteString("Common", "Preview", "0");
  Desktop again(d.executable);
  again.window.SetFileHook([&](const TOpenDialogSetup&) { return backup; });
  again.window.show();
  again.Find<QPushButton>("bSetParams")->click();
  ASSERT_EQ(again.boxes.size(), 2u);
  EXPECT_EQ(again.boxes[0].text, texts::kReplugPrompt);
  EXPECT_EQ(again.boxes[1].text, texts::kSettingsWritten);
  EXPECT_EQ(again.device.Model().store_log.size(), 4u);
  EXPECT_TRUE(again.window.close());
  EXPECT_EQ(TIniFile(d.dir / "quorvane.ini").ReadString("Common", "Preview", ""), "0");
}

}  // namespace
}  // namespace qv
