// The service button of the Qt window, pressed as a person would, on the simulated device: the
// device is unplugged when the dialog says so and a factory-fresh one (the upload's reset) is
// plugged in; a device that never comes back (Esc in the wait), one that stores a byte wrong, and
// a firmware for another device type.

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "jobs/device_waits.h"
#include "jobs/job_texts.h"
#include "link/device_commands.h"
#include "qt_desktop.h"
#include "qt_gauge.h"
#include "qt_progress_dialog.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::Desktop;

// A firmware image for the simulated device (or for another device type): one page, its trailer.
fs::path WriteRom(const fs::path& folder, uint8_t type = 0x21) {
  std::vector<uint8_t> rom(1024 + 7, 0x5A);
  const uint8_t trailer[7] = {type, 0x05, 0x04, 0x00, 0x00, 0x01, 0x00};
  std::copy(std::begin(trailer), std::end(trailer), rom.end() - 7);
  fs::path path = folder / "прошивка.rom";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(rom.data()), static_cast<std::streamsize>(rom.size()));
  return path;
}

bool IsWait(const std::string& label) {
  return label.starts_with(texts::kResetWait) || label == texts::kReplugUnplug ||
         label == texts::kReplugGone || label.starts_with(texts::kReplugBack);
}

std::vector<fs::path> BackupsIn(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".prmz") found.push_back(e.path());
  return found;
}

// The person at the window: watches the progress dialog while the service runs and acts on what
// it says.
struct Person {
  explicit Person(Desktop& desktop) : d(desktop) {
    QObject::connect(&timer, &QTimer::timeout, [this] { Look(); });
    timer.start(0);
  }
  void Look() {
    auto* dialog = d.window.findChild<qt::QtProgressDialog*>("ProgressForm");
    if (!dialog) return;
    std::string label = dialog->findChild<QLabel*>("ProgressLabel")->text().toStdString();
    if (labels.empty() || labels.back() != label) {
      labels.push_back(label);
      cancel_shown.push_back(false);
      gauge_shown.push_back(false);
    }
    // As the stage goes on, after its first moments.
    cancel_shown.back() = dialog->findChild<QPushButton*>("BitBtn1")->isVisible();
    gauge_shown.back() = dialog->findChild<qt::QtGauge*>("ProgressGauge")->isVisible();
    if (on_label) on_label(label, *dialog);
  }
  bool Saw(const std::string& label) const {
    return std::find(labels.begin(), labels.end(), label) != labels.end();
  }
  size_t At(const std::string& label) const {
    return std::find(labels.begin(), labels.end(), label) - labels.begin();
  }

  Desktop& d;
  QTimer timer;
  std::vector<std::string> labels;
  std::vector<bool> cancel_shown, gauge_shown;
  std::function<void(const std::string&, qt::QtProgressDialog&)> on_label;
};

// Unplugs the device when the dialog asks for it, and plugs in a factory-fresh one (the upload's
// reset takes the settings with it) once the dialog has seen it go.
void ReplugWhenAsked(Person& person, sim::InProcessDevice& device, bool comes_back = true) {
  person.on_label = [&device, comes_back](const std::string& label, qt::QtProgressDialog&) {
    if (label == texts::kReplugUnplug && !device.Peer().Unplugged()) device.Peer().Unplug();
    if (label == texts::kReplugGone && comes_back && device.Peer().Unplugged()) {
      device.Peer().Replug();
    }
  };
}

TEST(QtServiceButton, KeepsTheDevicesSettingsThroughTheUploadsReset) {
  Desktop d;
  d.window.show();
  fs::path rom = WriteRom(d.dir);
  d.window.SetFileHook([&](const TOpenDialogSetup&) { return rom; });
  d.device.Model().settings[70] = 0x42;
  const sim::DeviceModel::Settings own = d.device.Model().settings;
  Person person(d);
  ReplugWhenAsked(person, d.device);
  uint8_t at_replug = 0;
  auto replug = person.on_label;
  person.on_label = [&](const std::string& label, qt::QtProgressDialog& dialog) {
    if (label == texts::kReplugGone) at_replug = d.device.Model().settings[70];
    replug(label, dialog);
  };
  d.Find<QPushButton>("bService")->click();

  ASSERT_EQ(d.boxes.size(), 1u);
  EXPECT_EQ(d.boxes[0].kind, "info");
  std::vector<fs::path> backups = BackupsIn(d.dir);
  ASSERT_EQ(backups.size(), 1u) << "step 1's file, beside the program";
  EXPECT_EQ(d.boxes[0].text, texts::kServiceDone + backups[0].filename().string());
  EXPECT_EQ(at_replug, sim::DeviceModel::kFactoryByte) << "a factory-fresh device came back";
  EXPECT_TRUE(d.device.Model().settings == own) << "it holds the first device's settings";
  EXPECT_GT(d.device.Model().CountOf(device::kReadBlock), 127u + 3u) << "read back";
  // The stages as the dialog showed them, the waits with Cancel and (when timed) the gauge.
  for (const std::string& label :
       {std::string(texts::kReadingSettings), std::string(texts::kUploading), ResetStageText(10),
        ResetStageText(1), std::string(texts::kReplugUnplug), std::string(texts::kReplugGone),
        SettleStageText(10000), std::string(texts::kWritingSettings),
        std::string(texts::kCheckingSettings)}) {
    ASSERT_TRUE(person.Saw(label)) << label;
    const size_t at = person.At(label);
    const bool wait = IsWait(label);
    EXPECT_EQ(person.cancel_shown[at], wait) << label;
    if (label != texts::kReplugUnplug && label != texts::kReplugGone) {
      EXPECT_TRUE(person.gauge_shown[at]) << label;
    }
  }
  EXPECT_LT(person.At(texts::kUploading), person.At(ResetStageText(10)));
  EXPECT_LT(person.At(ResetStageText(1)), person.At(texts::kReplugUnplug));
  EXPECT_TRUE(d.Find<QPushButton>("bService")->isEnabled());
}

// What goes wrong, and what the person then reads: the failure's own text first, then where the
// settings are, with the backup's name; nothing but its own message for a firmware that does not
// fit the device, which is then neither read nor written.
TEST(QtServiceButton, AFailureSaysWhereTheSettingsAre) {
  struct Case {
    const char* name;
    uint8_t rom_type;
    bool comes_back;
    bool miswrites;                  // the device stores a byte of area 1 wrong after the re-plug
    std::vector<std::string> boxes;  // "kind:text" begins so; NAME: the backup's name
  };
  const std::string kept =
      std::string("error:") + texts::kServiceSettingsKept + "NAME" + texts::kServiceSettingsKeptEnd;
  const Case cases[] = {
      {"a device that never comes back, Esc in the wait", 0x21, false, false, {kept}},
      {"a device that stores a byte wrong",
       0x21,
       true,
       true,
       {"error:Проверка не пройдена: область 1 (адрес 0x0040), байт 3: записано ", kept}},
      {"a firmware for another device type",
       0x22,
       true,
       false,
       {std::string("error:") + texts::kTypeMismatch}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Desktop d;
    d.window.show();
    fs::path rom = WriteRom(d.dir, c.rom_type);
    d.window.SetFileHook([&](const TOpenDialogSetup&) { return rom; });
    Person person(d);
    ReplugWhenAsked(person, d.device, c.comes_back);
    auto replug = person.on_label;
    person.on_label = [&](const std::string& label, qt::QtProgressDialog& dialog) {
      replug(label, dialog);
      if (label == texts::kReplugGone && !c.comes_back) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &esc);
      }
      if (label == texts::kReplugGone && c.miswrites && d.device.device.Plan().rules.empty()) {
        sim::FaultRule miswrite(sim::FaultKind::kMiswrite);
        miswrite.command = device::kStoreArea;
        miswrite.value = 3;
        d.device.device.Plan().Add(miswrite);
      }
    };
    d.Find<QPushButton>("bService")->click();

    std::vector<fs::path> backups = BackupsIn(d.dir);
    const std::string name = backups.empty() ? "" : backups[0].filename().string();
    ASSERT_EQ(d.boxes.size(), c.boxes.size());
    for (size_t i = 0; i < c.boxes.size(); ++i) {
      std::string expected = c.boxes[i];
      if (size_t at = expected.find("NAME"); at != std::string::npos) expected.replace(at, 4, name);
      EXPECT_TRUE((d.boxes[i].kind + ":" + d.boxes[i].text).starts_with(expected))
          << d.boxes[i].text;
    }
    if (c.rom_type != 0x21) {
      EXPECT_TRUE(backups.empty()) << "no backup file";
      EXPECT_EQ(d.device.Model().Commands(), std::vector<uint8_t>{device::kIdentify});
    } else {
      ASSERT_EQ(backups.size(), 1u);
      EXPECT_EQ(fs::file_size(backups[0]), 4066u) << "the backup is kept";
    }
  }
}

// Step 3 against a device that stores a byte wrong: the read-back's text as an error, and no
// "written".
TEST(QtServiceButton, StepThreeReadsBackWhatItWrote) {
  Desktop d;
  d.window.show();
  d.Find<QPushButton>("bGetParams")->click();
  std::vector<fs::path> backups = BackupsIn(d.dir);
  ASSERT_EQ(backups.size(), 1u);
  d.boxes.clear();
  d.window.SetFileHook([&](const TOpenDialogSetup& dialog) {
    EXPECT_TRUE(fs::equivalent(dialog.initial_dir, d.dir)) << "the dialog opens at the backups";
    return backups[0];
  });
  sim::FaultRule miswrite(sim::FaultKind::kMiswrite);
  miswrite.command = device::kStoreArea;
  d.device.device.Plan().Add(miswrite);
  d.Find<QPushButton>("bSetParams")->click();
  ASSERT_EQ(d.boxes.size(), 3u) << "the re-plug question, the preview, the read-back";
  EXPECT_EQ(d.boxes[2].kind, "error");
  EXPECT_TRUE(d.boxes[2].text.starts_with("Проверка не пройдена: область 1 (адрес 0x0040), байт 0"))
      << d.boxes[2].text;
}

}  // namespace
}  // namespace qv
