// The main window's "Диагностика..." button: the finding in an Information box, then the offer
// to save the support bundle, over the simulated device on COM1.

#include <gtest/gtest.h>

#include "fake_views.h"
#include "platform/fake/fake_connection_facts.h"
#include "shell/main_form.h"
#include "sim/in_process_device.h"
#include "temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

struct DoctorWindow {
  // The ini is written after the form is built but before FormShow runs. other_port adds a second
  // present port for a hand-chosen port to name.
  explicit DoctorWindow(const std::string& ini, int other_port = 0) {
    if (other_port) dev.AddPort(other_port);
    test::WriteBytes(dir / "quorvane.ini", ini);
    // The connection facts report one device on the simulated device's COM1 path, so the finding
    // can name where the device sits.
    facts.devices = {{"1-2", true, "cdc_acm", dev.Platform().DevicePath(1), 0, ""}};
    EXPECT_TRUE(form.Run([this] { form.FormShow(); }));
  }
  bool Click() {
    return form.Run([this] { form.bDoctorClick(); });
  }
  test::TempDir dir;
  sim::InProcessDevice dev;
  platform::NullMessagePump pump;
  test::FakeMainView view;
  test::ScriptedChooser chooser;
  test::FakeRegistry registry;
  platform::fake::FakeConnectionFacts facts;
  TMainForm form{
      {view, chooser, dev.Platform(), registry, dev.clock, pump, dir / "quorvane", &facts}};
};

TEST(DoctorButton, ShowsTheFindingThenSavesTheBundleWhereTheUserSays) {
  DoctorWindow w("[Common]\r\nAuto=1\r\n");
  // The save dialog answers with this path, so the bundle is written there.
  w.view.save_as = w.dir / "отчёт.zip";
  ASSERT_TRUE(w.Click());
  ASSERT_EQ(w.view.shown.size(), 2u);
  EXPECT_EQ(w.view.shown[0].kind, "info");
  EXPECT_EQ(w.view.shown[0].text,
            "МК отвечает на порту COM1 (fake:COM1): тип 0x21, версия 0x0405.");
  EXPECT_EQ(w.view.shown[1].kind, "ask");
  EXPECT_EQ(w.view.shown[1].text, "Сохранить отчёт для службы поддержки?");
  // Both message boxes saw the job buttons disabled, and the buttons are enabled again once the
  // click ends.
  EXPECT_EQ(w.view.jobs_enabled_at_message, (std::vector<bool>{false, false}))
      << "no job starts while the report is open";
  EXPECT_TRUE(w.view.jobs_enabled);
  ASSERT_EQ(w.view.save_dialogs.size(), 1u);
  EXPECT_EQ(w.view.save_dialogs[0].initial_dir, w.dir.path) << "the backups' folder";
  EXPECT_EQ(w.view.save_dialogs[0].file_name.rfind("quorvane-report-", 0), 0u);
  EXPECT_EQ(w.view.save_dialogs[0].filter, "Отчёт для службы поддержки (*.zip)|*.zip");
  // The saved file begins with the zip local-header signature.
  EXPECT_EQ(test::ReadBytes(w.dir / "отчёт.zip").substr(0, 4), "PK\x03\x04");
}

TEST(DoctorButton, APortChosenByHandElsewhereIsNamedAndNothingIsSaved) {
  // Auto=0 with Port=3 makes COM3 the chosen port while the device sits on COM1.
  DoctorWindow w("[Common]\r\nAuto=0\r\n[RS232]\r\nPort=3\r\n", 3);
  ASSERT_TRUE(w.Click());
  ASSERT_FALSE(w.view.shown.empty());
  EXPECT_EQ(w.view.shown[0].text,
            "Выбран порт COM3 (fake:COM3), но МК подключён к COM1 (fake:COM1). Выберите порт COM1 "
            "(fake:COM1) или включите автоматический поиск МК.");
  // The save dialog is still offered, but save_as is empty, so it counts as cancelled and no
  // bundle is written.
  EXPECT_TRUE(w.view.save_dialogs.size() == 1 && !w.view.save_as);
  // The simulated device's log is empty: the diagnosis sent it nothing.
  EXPECT_EQ(w.dev.Model().Log().size(), 0u) << "nothing was sent";
}

}  // namespace
}  // namespace qv
