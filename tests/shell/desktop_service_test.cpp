// The service button of the desktop programs on the simulated device, on a virtual clock: the
// window is served (its messages processed) at least every 100 ms through the device's own time,
// the re-plug and the settle, a look at a silent device included; the whole service is one
// trace; step 3 reads back what it wrote and opens its file dialog where the backups are.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fake_views.h"
#include "jobs/device_waits.h"
#include "jobs/job_texts.h"
#include "jobs/restore_verify.h"
#include "link/device_commands.h"
#include "link/trace_format.h"
#include "shell/main_form.h"
#include "sim/in_process_device.h"
#include "temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::WriteBytes;

// Processing the window's messages: the view's, between the slices of the waits, and the link's
// pump, while an exchange waits for a reply (as a desktop program's, every 10 ms at most).
struct CountingPump : platform::MessagePump {
  void ProcessMessages() override { served(); }
  int64_t MaxBlockMs() const override { return 10; }
  std::function<void()> served;
};

// The main window whose file dialogs answer with `file`, and whose progress dialog is watched.
struct ServiceView : test::FakeMainView {
  std::optional<fs::path> ChooseFile(const TOpenDialogSetup& dialog) override {
    dialogs.push_back(dialog);
    return file;
  }
  std::unique_ptr<TProgressFormView> CreateProgressView() override {
    auto view = std::make_unique<test::FakeProgressView>();
    progress = view.get();
    return view;
  }
  void ProcessMessages() override { served(); }

  std::optional<fs::path> file;
  test::FakeProgressView* progress = nullptr;  // the last dialog made
  std::function<void()> served;
};

// A firmware image for the simulated device: one page and its trailer.
std::vector<uint8_t> Rom(uint8_t type = 0x21) {
  std::vector<uint8_t> rom(1024 + 7, 0x5A);
  const uint8_t trailer[7] = {type, 0x05, 0x04, 0x00, 0x00, 0x01, 0x00};
  std::copy(std::begin(trailer), std::end(trailer), rom.end() - 7);
  return rom;
}

bool IsWaitLabel(const std::string& label) {
  return label.starts_with(texts::kResetWait) || label == texts::kReplugUnplug ||
         label == texts::kReplugGone || label.starts_with(texts::kReplugBack);
}

struct ServiceWindow {
  ServiceWindow() {
    pump.served = view.served = [this] { Served(); };
    WriteBytes(dir / "quorvane.ini", " \r\n[Common]\r\nTraceFolder=traces\r\n");
    const std::vector<uint8_t> rom = Rom();
    WriteBytes(dir / "fw.rom", std::string(rom.begin(), rom.end()));
    view.file = dir / "fw.rom";
  }

  // The person at the device, each time the window is served: unplugs it when the dialog says
  // so, and plugs it back in; for its first look it is silent, as a device still starting.
  void Served() {
    const std::string label = view.progress ? view.progress->label : "";
    served_at.push_back({dev.clock.NowMs(), label});
    if (label == texts::kReplugUnplug && !dev.Peer().Unplugged() && !replugged) {
      dev.Peer().Unplug();
    } else if (label == texts::kReplugGone && !replugged) {
      replugged = true;
      dev.Peer().Replug();
      sim::FaultRule silent(sim::FaultKind::kSilent);
      silent.command = device::kIdentify;
      silent.from = dev.Model().RequestCount() + 1;
      silent.count = 3;
      dev.device.Plan().Add(silent);
    }
  }

  // The longest time the window went unserved while the service waited for the device.
  int64_t LongestGapInTheWaits() const {
    int64_t longest = 0;
    for (size_t i = 1; i < served_at.size(); ++i) {
      if (IsWaitLabel(served_at[i - 1].second)) {
        longest = std::max(longest, served_at[i].first - served_at[i - 1].first);
      }
    }
    return longest;
  }

  test::TempDir dir;
  sim::InProcessDevice dev;
  CountingPump pump;
  ServiceView view;
  test::ScriptedChooser chooser;
  test::FakeRegistry registry;
  TMainForm form{{view, chooser, dev.Platform(), registry, dev.clock, pump, dir / "quorvane"}};
  std::vector<std::pair<int64_t, std::string>> served_at;
  bool replugged = false;
};

TEST(DesktopService, TheWindowIsServedThroughEveryWaitAndTheServiceIsOneTrace) {
  ServiceWindow w;
  w.dev.Model().settings[70] = 0x42;
  const sim::DeviceModel::Settings before = w.dev.Model().settings;
  ASSERT_TRUE(w.form.Run([&] { w.form.FormShow(); }));
  ASSERT_TRUE(w.form.Run([&] { w.form.bServiceClick(); }));

  ASSERT_EQ(w.view.shown.size(), 1u);
  EXPECT_EQ(w.view.shown[0].kind, "info");
  ASSERT_TRUE(w.view.shown[0].text.starts_with(texts::kServiceDone)) << w.view.shown[0].text;
  const std::string backup = w.view.shown[0].text.substr(std::string(texts::kServiceDone).size());
  EXPECT_EQ(fs::file_size(w.dir / backup), 4066u) << "beside the program, as step 1's";
  EXPECT_TRUE(w.dev.Model().settings == before) << "the settings came back through the reset";
  EXPECT_EQ(w.view.dialogs.size(), 1u) << "the firmware dialog";
  EXPECT_EQ(w.view.dialogs[0].filter, TMainForm::kFirmwareFilter);

  const int64_t longest = w.LongestGapInTheWaits();
  std::cout << "longest time unserved in the waits: " << longest << " ms (virtual clock)\n";
  EXPECT_LE(longest, 100);
  EXPECT_GT(std::count_if(w.served_at.begin(), w.served_at.end(),
                          [](const auto& s) { return IsWaitLabel(s.second); }),
            2000)
      << "the 10 s countdown and the 10 s settle, served every 10 ms";

  std::vector<fs::path> traces;
  for (const auto& e : fs::directory_iterator(w.dir / "traces"))
    traces.push_back(e.path());
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_TRUE(traces[0].filename().string().ends_with("_service.trace")) << traces[0];
  std::ifstream in(traces[0]);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  for (const std::string& line :
       {"stage " + ResetStageText(10), std::string("stage ") + texts::kReplugUnplug,
        std::string("timeout reply"), std::string("info ") + texts::kServiceDone + backup,
        std::string("end 0")}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

// Step 3 reads the areas back: a byte stored wrong is an error with the read-back's text and no
// "written"; Verify=0 in the ini file writes without reading back. Its file dialog opens where
// step 1 saves.
TEST(DesktopService, StepThreeIsReadBackUnlessVerifyIsZero) {
  for (bool verify : {true, false}) {
    SCOPED_TRACE(verify ? "Verify on" : "Verify=0");
    ServiceWindow w;
    if (!verify) WriteBytes(w.dir / "quorvane.ini", " \r\n[Common]\r\nVerify=0\r\nPreview=0\r\n");
    ASSERT_TRUE(w.form.Run([&] { w.form.FormShow(); }));
    ASSERT_TRUE(w.form.Run([&] { w.form.bGetParamsClick(); }));
    const std::string saved = w.view.shown[0].text.substr(std::string(texts::kSavedToFile).size());
    w.view.file = w.dir / saved;
    w.view.shown.clear();
    sim::FaultRule miswrite(sim::FaultKind::kMiswrite);
    miswrite.command = device::kStoreArea;
    miswrite.value = 3;
    w.dev.device.Plan().Add(miswrite);
    w.dev.Model().ClearLog();

    ASSERT_TRUE(w.form.Run([&] { w.form.bSetParamsClick(); }));
    ASSERT_EQ(w.view.dialogs.size(), 1u);
    EXPECT_EQ(w.view.dialogs[0].filter, TMainForm::kSettingsFilter);
    EXPECT_TRUE(fs::equivalent(w.view.dialogs[0].initial_dir, w.dir.path)) << "where step 1 saved";
    std::vector<std::string> shown;  // the boxes after the questions
    for (const auto& s : w.view.shown)
      if (s.kind != "ask") shown.push_back(s.kind + ":" + s.text);
    if (verify) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_TRUE(
          shown[0].starts_with("error:Проверка не пройдена: область 1 (адрес 0x0040), "
                               "байт 3"))
          << shown[0];
    } else {
      EXPECT_EQ(shown, std::vector<std::string>{std::string("info:") + texts::kSettingsWritten});
      EXPECT_EQ(w.dev.Model().CountOf(device::kReadBlock), 3u) << "only the device's table";
    }
  }
}

}  // namespace
}  // namespace qv
