/*
 * Drives TMainForm through its event handlers using a Window fixture that gives it fake serial
 * ports, a fake device registry, a fake view and chooser, and an executable path in a temporary
 * folder. Each handler runs through form.Run, which returns false when an error escaped to the
 * top-level box that the view records in app_errors. The tests check what FormShow reads from the
 * ini file (port, automatic search, placement, safety copy and preview keys), what the view shows
 * as a result, and what FormClose writes back, byte for byte. The last tests check that a running
 * job disables the job buttons and refuses a second job, and how search and start-up errors are
 * reported.
 */
#include <gtest/gtest.h>

#include "common/exception.h"
#include "fake_views.h"
#include "link/link_texts.h"
#include "platform/fake/fake_serial.h"
#include "platform/ini_file.h"
#include "shell/device_discovery.h"
#include "shell/main_form.h"
#include "support/scoped_env.h"
#include "temp_dir.h"

namespace qv {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// The main window's logic on fake ports, a fake registry and a fake view, with its executable
// in a temporary folder (so the ini file is there too).
struct Window {
  // Each listed number becomes a present fake serial port; the default is port 1 alone.
  explicit Window(std::vector<int> ports = {1}) {
    for (int n : ports)
      platform.AddPort(n);
  }
  // The ini file sits beside the executable path quorvane given to the form.
  std::filesystem::path Ini() const { return dir / "quorvane.ini"; }
  void Show() {
    // ASSERT inside a helper only ends this call, so a failure here does not stop the calling
    // test.
    ASSERT_TRUE(form.Run([this] { form.FormShow(); }));
  }
  void Close() {
    ASSERT_TRUE(form.Run([this] { form.FormClose(); }));
  }

  // Members are built in declaration order, so form, declared last, is built after everything it
  // is given and destroyed before them.
  test::TempDir dir;
  platform::fake::VirtualClock clock;
  platform::fake::FakeSerialPlatform platform{clock};
  platform::NullMessagePump pump;
  test::FakeMainView view;
  test::ScriptedChooser chooser;
  test::FakeRegistry registry;
  TMainForm form{{view, chooser, platform, registry, clock, pump, dir / "quorvane"}};
};

// With no ini file the form creates it first, uses the lowest present port with the port left
// closed, and at close appends the RS232, Common and MainWindow sections in that order with the
// placement's starting values.
TEST(MainForm, FirstRunWithoutIniFile) {
  Window w({2, 5});
  w.Show();
  EXPECT_EQ(w.view.caption, "Quorvane Holtek  (Версия 04.05.22)");
  EXPECT_EQ(std::filesystem::current_path(), w.dir.path);
  ASSERT_NE(w.form.DeviceLink(), nullptr);
  EXPECT_EQ(w.form.DeviceLink()->PortNumber, 2) << "the lowest port present";
  EXPECT_FALSE(w.form.DeviceLink()->PortOpen) << "the start-up leaves the port closed";
  EXPECT_EQ(w.form.DeviceLink()->BaudRate, 115200u);
  EXPECT_EQ(w.view.auto_checked, false);
  EXPECT_EQ(w.view.rs232_enabled, true);
  EXPECT_EQ(ReadBytes(w.Ini()), " \r\n") << "created before it is read";

  w.Close();
  EXPECT_EQ(ReadBytes(w.Ini()),
            " \r\n[RS232]\r\nPort=2\r\n[Common]\r\nAuto=0\r\n[MainWindow]\r\n"
            "State=0\r\nLeft=200\r\nTop=150\r\nWidth=826\r\nHeight=288\r\n");
}

// Auto is read as a boolean: 0x10 is a nonzero integer and so true, while yes is no number and
// gives the default false.
TEST(MainForm, AutoKeySwitchesTheSearchAndThePortButton) {
  struct Case {
    const char* value;  // null: no key
    bool auto_detect;
  };
  const Case cases[] = {
      {"1", true}, {"0", false}, {nullptr, false}, {"0x10", true}, {"yes", false}};
  for (const auto& c : cases) {
    Window w;
    std::string common = c.value ? std::string("Auto=") + c.value + "\r\n" : "";
    WriteBytes(w.Ini(), "[Common]\r\n" + common);
    w.Show();
    std::string name = c.value ? c.value : "(missing)";
    EXPECT_EQ(w.form.AutoDetect, c.auto_detect) << name;
    EXPECT_EQ(w.view.auto_checked, c.auto_detect) << name;
    EXPECT_EQ(w.view.rs232_enabled, !c.auto_detect) << name;
  }
}

// SafetyCopy=0 in [Common] turns the upload's safety copy off, Preview=0 the question before a
// restore writes; the program never writes either key, and they survive the window's write-back
// at close with every other key it does not know.
TEST(MainForm, SafetyCopyAndPreviewKeysAndUnknownKeysSurviveTheClose) {
  struct Case {
    const char* value;  // null: no key
    bool on;
  };
  // With no keys both switches are on; only 0 turns them off.
  const Case cases[] = {{nullptr, true}, {"0", false}, {"1", true}};
  for (const auto& c : cases) {
    Window w;
    std::string ini = "[Common]\r\nAuto=0\r\n";
    if (c.value) ini += std::string("SafetyCopy=") + c.value + "\r\nPreview=" + c.value + "\r\n";
    // Keys the program does not know, in its own section and in another one, must survive the
    // close.
    ini += "TraceFolder=C:\\traces\r\n[Support]\r\nTicket=4711\r\n";
    WriteBytes(w.Ini(), ini);
    w.Show();
    std::string name = c.value ? c.value : "(missing)";
    EXPECT_EQ(w.form.SafetyCopy, c.on) << name;
    EXPECT_EQ(w.form.Preview, c.on) << name;
    w.Close();
    // A fresh TIniFile reads the file as FormClose left it on disk.
    TIniFile after(w.Ini());
    EXPECT_EQ(after.ReadString("Common", "SafetyCopy", "(missing)"), name) << name;
    EXPECT_EQ(after.ReadString("Common", "Preview", "(missing)"), name) << name;
    EXPECT_EQ(after.ReadString("Common", "TraceFolder", ""), "C:\\traces") << name;
    EXPECT_EQ(after.ReadString("Support", "Ticket", ""), "4711") << name;
  }
}

// State 2 means maximised, so the negative Left and Top are never read and never reach the view.
TEST(MainForm, StoredPlacementIsRestored) {
  Window w;
  WriteBytes(w.Ini(), "[MainWindow]\r\nState=2\r\nLeft=-50\r\nTop=-50\r\n");
  w.Show();
  EXPECT_EQ(w.view.state, 2);
  EXPECT_EQ(w.view.sets, std::vector<std::string>{"State"}) << "maximised: Left and Top unread";
}

// Port 7 is not present, so the only present port, 3, is used, and the close replaces Port=7 in
// place; the file has no leading blank line because the form did not create it.
TEST(MainForm, ASavedPortThatIsGoneIsReplacedAtClose) {
  Window w({3});
  WriteBytes(w.Ini(), "[RS232]\r\nPort=7\r\n[Common]\r\nAuto=0\r\n");
  w.Show();
  EXPECT_EQ(w.form.DeviceLink()->PortNumber, 3);
  EXPECT_FALSE(w.form.DeviceLink()->PortOpen);
  w.Close();
  EXPECT_EQ(ReadBytes(w.Ini()),
            "[RS232]\r\nPort=3\r\n[Common]\r\nAuto=0\r\n[MainWindow]\r\n"
            "State=0\r\nLeft=200\r\nTop=150\r\nWidth=826\r\nHeight=288\r\n");
}

TEST(MainForm, ThePortChosenByHandIsClosedAndKeptAtClose) {
  Window w({1, 4});
  w.Show();
  w.chooser.pick = "COM4";
  // The chooser is offered the names of the present ports and returns the one set in pick.
  ASSERT_TRUE(w.form.Run([&] { w.form.bRS232Click(); }));
  EXPECT_EQ(w.chooser.offered, (std::vector<std::string>{"COM1", "COM4"}));
  EXPECT_EQ(w.form.DeviceLink()->PortNumber, 4);
  EXPECT_FALSE(w.form.DeviceLink()->PortOpen);
  // One open on port 4 shows the choice opened it once and then closed it.
  EXPECT_EQ(w.platform.Line(4)->opens, 1) << "reopened once by the choice, then closed";
  w.Close();
  TIniFile ini(w.Ini());
  EXPECT_EQ(ini.ReadInteger("RS232", "Port", 0), 4);
}

TEST(MainForm, TheHiddenBoxSwitchesTheSearch) {
  Window w;
  w.Show();
  // The hidden box's handler switches the search on, disables the port button and is persisted at
  // close.
  w.form.cbAutoClick(true);
  EXPECT_TRUE(w.form.AutoDetect);
  EXPECT_EQ(w.view.rs232_enabled, false);
  w.Close();
  EXPECT_TRUE(TIniFile(w.Ini()).ReadBool("Common", "Auto", false));
}

TEST(MainForm, JobButtonsAreOffWhileAJobRunsAndASecondJobIsRefused) {
  Window w;
  WriteBytes(w.Ini(), "[Common]\r\nAuto=1\r\n");
  w.Show();
  int nested = 0;
  // Runs each time the view shows a message; the counter makes the nested job click happen only
  // once, while the first job is still running.
  w.view.inside_message = [&] {
    if (nested++ == 0) w.form.bGetParamsClick();
  };
  ASSERT_TRUE(w.form.Run([&] { w.form.bLoadProgClick(); }));
  // The only error is the load job's own; the nested click showed nothing and started nothing.
  EXPECT_EQ(w.view.Errors(), std::vector<std::string>{kDeviceNotSeen})
      << "the click made during the job started nothing";
  EXPECT_EQ(w.view.jobs_enabled_at_message, std::vector<bool>{false});
  EXPECT_TRUE(w.view.jobs_enabled) << "enabled again after the job";
  EXPECT_EQ(w.view.rs232_enabled, false) << "automatic search still on";
  EXPECT_TRUE(w.view.dialogs.empty()) << "the job stopped before its file dialog";
}

TEST(MainForm, ASearchErrorReachesTheTopLevelBox) {
  Window w({3});
  WriteBytes(w.Ini(), "[Common]\r\nAuto=1\r\n");
  w.Show();
  // The registry now lists one device instance for the search to parse; its error escapes the job.
  w.registry.entries = {{"6&1&0&0000", "Holtek COM Port (COM3)"}};
  int opens = w.platform.Line(3)->opens;
  // Run returns false because the error reached the top-level box, which shows it once under the
  // program's name.
  EXPECT_FALSE(w.form.Run([&] { w.form.bLoadProgClick(); }));
  ASSERT_EQ(w.view.app_errors.size(), 1u);
  EXPECT_EQ(w.view.app_errors[0].first, "quorvane");
  EXPECT_EQ(w.view.app_errors[0].second, "' ' is not a valid integer value.");
  EXPECT_EQ(w.view.memo, std::vector<std::string>{"6&1&0&0000"}) << "the Memo shows the list";
  // The open count taken before the click is unchanged, so the failed search opened no port.
  EXPECT_EQ(w.platform.Line(3)->opens, opens) << "nothing opened";
  EXPECT_TRUE(w.view.jobs_enabled);
}

// An installed Windows program's folders are the user's known folders, which a test cannot
// point elsewhere: the program whose folder has gone would use them. On POSIX HOME says where
// they are.
#ifndef _WIN32
TEST(MainForm, AStartUpErrorIsReportedAndTheWindowCarriesOn) {
  // HOME points into the folder about to be removed and XDG_CONFIG_HOME is unset, so no folder for
  // the ini file exists anywhere.
  Window w;
  // The program's folder has gone, and with it the home folder an installed program would use.
  test::ScopedEnv home("HOME", (w.dir / "home").string());
  test::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  std::filesystem::remove_all(w.dir.path);
  // FormShow stops at the error, so the steps after it never set the view and no link is made.
  EXPECT_FALSE(w.form.Run([&] { w.form.FormShow(); }));
  ASSERT_EQ(w.view.app_errors.size(), 1u);
  EXPECT_EQ(w.view.app_errors[0],
            std::make_pair(std::string("quorvane"), std::string("File not found.")));
  EXPECT_EQ(w.view.auto_checked, std::nullopt) << "the steps after the error are not run";
  EXPECT_EQ(w.form.DeviceLink(), nullptr);
  // The job makes its own link and goes on to its file dialog.
  ASSERT_TRUE(w.form.Run([&] { w.form.bLoadProgClick(); }));
  EXPECT_NE(w.form.DeviceLink(), nullptr) << "a job makes the link it needs";
  ASSERT_EQ(w.view.dialogs.size(), 1u);
  EXPECT_EQ(w.view.dialogs[0].filter, "Файлы прошивок (*.rom)|*.rom");
}
#endif

}  // namespace
}  // namespace qv
