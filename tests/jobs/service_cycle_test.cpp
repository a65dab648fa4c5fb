// The service cycle on the in-process simulated device: a person who pulls the cable and plugs
// it back in when the cycle asks (or too early), and the failures of each stage, each ending with
// the cycle's one closing message.

#include "jobs/service_cycle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "job_fixture.h"
#include "jobs/file_io.h"
#include "jobs/job_texts.h"
#include "link/device_commands.h"
#include "link/link_texts.h"

namespace qv {
namespace {

using Stages = std::vector<std::pair<ServiceStage, JobOutcome>>;
constexpr const char* kBackupName = "2026_02_03_09_05.prmz";

class Service : public test::JobTest {
 protected:
  Service() : image(ParseFirmwareImage(test::RomFor(2))) {}

  // The person at the device: the first look finds it gone (the cable is pulled), the next one
  // finds it back (plugged in again, when on_replug runs). Never, when they do not re-plug it.
  bool Look() {
    ++looks;
    if (!replugs) return true;
    if (looks == 1) {
      if (!dev.Peer().Unplugged()) dev.Peer().Unplug();
      return false;
    }
    if (looks == 2) {
      dev.Peer().Replug();
      if (on_replug) on_replug();
    }
    return true;
  }

  // The probe of the port through the device's own time after the upload; a person in a hurry
  // pulls the cable pull_after_ms into it.
  bool Present() {
    if (reset_started_ms < 0) {
      reset_started_ms = dev.clock.NowMs();
      requests_at_reset = Model().RequestCount();
    }
    if (pull_after_ms >= 0 && dev.clock.NowMs() - reset_started_ms >= pull_after_ms &&
        !dev.Peer().Unplugged()) {
      dev.Peer().Unplug();
    }
    EXPECT_EQ(Model().RequestCount(), requests_at_reset) << "nothing is sent meanwhile";
    return dev.Platform().Probe(1);
  }

  ServiceResult Run(int64_t limit_ms = 30000) {
    ServiceRequest request{
        .image = given_image ? &image : nullptr,
        .output = std::nullopt,
        .watch =
            DeviceWatch([this] { return Look(); }, dev.clock, [this] { return stop && stop(); },
                        [](const std::string&) { ADD_FAILURE() << "the dialog shows it"; }),
        .port_present = [this] { return Present(); },
        .replug_limit_ms = limit_ms,
        .settle_ms = 500,
        .reset_ms = kDeviceResetMs,
        .verify = verify};
    return RunServiceCycle(*ctx, request);
  }

  Stages StagesOf(const ServiceResult& result) {
    Stages out;
    for (const auto& s : result.stages)
      out.emplace_back(s.stage, s.outcome);
    return out;
  }
  // The dialog's labels from the end of the upload on, each once in a row.
  std::vector<std::string> LabelsAfterTheUpload() const {
    std::vector<std::string> out;
    bool after = false;
    for (const std::string& e : ui.events) {
      if (e.rfind("label:", 0) != 0) continue;
      std::string label = e.substr(6);
      if (label.rfind(texts::kResetWait, 0) == 0) after = true;
      if (after && (out.empty() || out.back() != label)) out.push_back(label);
    }
    return out;
  }

  FirmwareImage image;
  bool given_image = true;
  bool verify = true;
  int looks = 0;
  bool replugs = true;
  int64_t pull_after_ms = -1;
  int64_t reset_started_ms = -1;
  uint32_t requests_at_reset = 0;
  std::function<void()> on_replug;
  std::function<bool()> stop;
};

TEST_F(Service, BringsTheDeviceThroughANewFirmwareWithItsSettingsIntact) {
  Model().settings[70] = 0x42;  // a setting of this device's own
  const sim::DeviceModel::Settings before = Model().settings;
  uint8_t at_replug = 0;
  int64_t replug_asked_ms = -1;
  on_replug = [&] { at_replug = Model().settings[70]; };
  ui.on_process = [&] {
    if (replug_asked_ms < 0 && looks > 0) replug_asked_ms = dev.clock.NowMs();
  };

  ServiceResult result = Run();
  EXPECT_EQ(result.outcome, JobOutcome::kDone);
  using S = ServiceStage;
  const JobOutcome done = JobOutcome::kDone;
  EXPECT_EQ(StagesOf(result), (Stages{{S::kBackup, done},
                                      {S::kUpload, done},
                                      {S::kReplug, done},
                                      {S::kRestore, done},
                                      {S::kVerify, done}}));
  EXPECT_FALSE(result.StoppedAt());
  EXPECT_FALSE(result.pulled_early_ms);
  EXPECT_EQ(at_replug, sim::DeviceModel::kFactoryByte) << "the upload reset the settings";
  EXPECT_TRUE(Model().settings == before) << "and the restore brought them back";
  EXPECT_EQ(Model().program_log.size(), 2u);
  ASSERT_EQ(result.backup, std::filesystem::path(kBackupName));
  EXPECT_TRUE(std::filesystem::exists(folder / *result.backup));
  // Its record: the backup's file and areas, and the firmware that went in.
  EXPECT_EQ(result.record.settings, DigestOf(ReadWholeFile(folder / *result.backup)));
  EXPECT_EQ(result.record.areas.size(), sim::DeviceModel::DefaultAreas().size());
  EXPECT_EQ(result.record.firmware, DigestOf(image.bytes));

  // Each stage keeps its own closing message; the user sees one message, at the end.
  EXPECT_EQ(result.stages[0].message, texts::kSavedToFile + std::string(kBackupName));
  EXPECT_EQ(result.stages[1].message, texts::kUploadDone);
  EXPECT_EQ(result.stages[4].message, texts::kSettingsWritten);
  EXPECT_EQ(ui.Shown(), (test::Events{std::string("info:") + texts::kServiceDone + kBackupName}));
  // One dialog from the first connection wait to the closing message, which comes over it.
  EXPECT_EQ(std::count(ui.events.begin(), ui.events.end(), "create"), 1);
  EXPECT_EQ(ui.events.end()[-2].rfind("info:", 0), 0u);
  EXPECT_EQ(ui.events.back(), "destroy(port closed)");
  // The device's ten seconds counted down on it before the re-plug is asked for.
  std::vector<std::string> waits;
  for (int s = 10; s >= 1; --s)
    waits.push_back(ResetStageText(s));
  waits.insert(waits.end(),
               {texts::kReplugUnplug, texts::kReplugGone, SettleStageText(500), texts::kConnecting,
                texts::kReadingFat, texts::kWritingSettings, texts::kCheckingSettings});
  EXPECT_EQ(LabelsAfterTheUpload(), waits);
  // Its gauge counts the seconds of the device's own time, then of the settle time.
  const std::vector<int> tenths = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
  std::vector<int> gauges = ui.Gauges();
  auto countdown = std::search(gauges.begin(), gauges.end(), tenths.begin(), tenths.end());
  ASSERT_NE(countdown, gauges.end());
  EXPECT_NE(std::search(countdown + 1, gauges.end(), tenths.begin(), tenths.end()), gauges.end());
  EXPECT_GE(replug_asked_ms - reset_started_ms, kDeviceResetMs);
  EXPECT_EQ(find_calls, 2) << "the device is searched for again after the re-plug";
  EXPECT_FALSE(guard.Busy());
  EXPECT_FALSE(PortOpen());
}

// Pulled three seconds into the device's own time: the cycle goes on at once, the restore brings
// the settings back, and the closing message says the reset may not have finished.
TEST_F(Service, ADevicePulledTooEarlyIsNamedAndTheCycleGoesOn) {
  Model().settings[70] = 0x42;
  pull_after_ms = 3000;
  ServiceResult result = Run();
  EXPECT_EQ(result.outcome, JobOutcome::kDone);
  ASSERT_TRUE(result.pulled_early_ms);
  EXPECT_GE(*result.pulled_early_ms, 3000);
  EXPECT_LT(*result.pulled_early_ms, 3000 + DeviceWatch::kPresencePollMs);
  EXPECT_EQ(Model().settings[70], 0x42);
  EXPECT_EQ(ui.Shown(), (test::Events{std::string("info:") + texts::kServiceDone + kBackupName +
                                      "\n" + texts::kEarlyPull + "3" + texts::kEarlyPullEnd}));
  std::vector<std::string> labels = LabelsAfterTheUpload();
  EXPECT_EQ(labels[4], texts::kReplugUnplug) << "10 to 7 s left were shown, then no more";
}

// Without a firmware from the front end the user chooses it after the device search (the
// desktop programs), and without Verify the restore is not read back.
TEST_F(Service, TheUserChoosesTheFirmwareAndVerifyZeroSkipsTheReadBack) {
  given_image = false;
  verify = false;
  ChooseFile("прошивка.rom", test::RomFor(2));
  ServiceResult result = Run();
  EXPECT_EQ(result.outcome, JobOutcome::kDone);
  EXPECT_EQ(result.stages.back().stage, ServiceStage::kRestore);
  EXPECT_EQ(ui.Shown(),
            (test::Events{std::string("info:") + texts::kServiceDoneUnverified + kBackupName}));
  EXPECT_EQ(Model().program_log.size(), 2u);

  // A damaged file is refused before the device is asked anything.
  Model().ClearLog();
  ui.events.clear();
  ChooseFile("короткий.rom", {1, 2, 3});
  result = Run();
  EXPECT_EQ(result.outcome, JobOutcome::kRefused);
  EXPECT_EQ(ui.Shown(), (test::Events{std::string("error:") + texts::kFirmwareFileDamaged}));
  EXPECT_TRUE(Model().Commands().empty());
}

TEST_F(Service, EachFailureStopsAtItsStageWithTheBackupKeptAndSaysWhereTheSettingsAre) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    ServiceStage stage;
    JobOutcome outcome;
    std::string message;  // the stopped stage's message begins so
    bool uploaded;        // the firmware went in: the closing message names the backup
  };
  // A fault from the first request after the re-plug on.
  auto fault_after_replug = [this](sim::FaultRule rule) {
    return [this, rule] {
      on_replug = [this, rule] {
        sim::FaultRule r = rule;
        r.from = Model().RequestCount() + 1;
        dev.device.Plan().Add(r);
      };
    };
  };
  sim::FaultRule pulled(sim::FaultKind::kUnplug);
  pulled.command = device::kWriteChunk;
  pulled.count = 1;
  sim::FaultRule miswrite(sim::FaultKind::kMiswrite);
  miswrite.command = device::kStoreArea;
  miswrite.value = 3;
  const Case cases[] = {
      {"the upload fails on a low supply",
       [this] {
         for (int i = 0; i < 3; ++i)
           Model().program_statuses.push_back({0x01, 0});
       },
       ServiceStage::kUpload, JobOutcome::kFailed, texts::kLowSupply, true},
      {"Ctrl-C during the backup stops the cycle before the upload",
       [this] { stop = [this] { return std::filesystem::exists(folder / kBackupName); }; },
       ServiceStage::kUpload, JobOutcome::kCancelled, "", false},
      {"Cancel (or Esc) in the device's own time",
       [this] { stop = [this] { return reset_started_ms >= 0; }; }, ServiceStage::kReplug,
       JobOutcome::kCancelled, "", true},
      {"Cancel while the cycle waits for the re-plug",
       [this] {
         replugs = false;
         ui.on_process = [this] {
           if (looks > 0 && ui.progress) ui.progress->ClickCancel();
         };
       },
       ServiceStage::kReplug, JobOutcome::kCancelled, "", true},
      {"the device is never re-plugged", [this] { replugs = false; }, ServiceStage::kReplug,
       JobOutcome::kFailed, texts::kReplugTimedOut, true},
      {"another device is plugged in", [this] { on_replug = [this] { Model().version = 0x0406; }; },
       ServiceStage::kRestore, JobOutcome::kFailed, texts::kDeviceVersionMismatch, true},
      {"the device is pulled during the restore", fault_after_replug(pulled),
       ServiceStage::kRestore, JobOutcome::kFailed, texts::kNoLink, true},
      {"the device stores a byte wrong", fault_after_replug(miswrite), ServiceStage::kVerify,
       JobOutcome::kFailed, "Проверка не пройдена: область 1 (адрес 0x0040), байт 3", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(folder / kBackupName);
    dev.device.SetPlan({});
    Model() = sim::DeviceModel();
    dev.Peer().Replug();
    looks = 0;
    replugs = true;
    reset_started_ms = -1;
    on_replug = nullptr;
    stop = nullptr;
    ui.on_process = nullptr;
    ui.events.clear();
    c.arrange();

    ServiceResult result = Run(1000);
    EXPECT_EQ(result.StoppedAt(), c.stage);
    ASSERT_FALSE(result.stages.empty());
    EXPECT_EQ(result.stages.back().stage, c.stage);
    EXPECT_EQ(result.stages.back().outcome, c.outcome);
    EXPECT_EQ(result.stages.back().message.rfind(c.message, 0), 0u) << result.stages.back().message;
    EXPECT_EQ(result.outcome, c.outcome);
    ASSERT_TRUE(result.backup);
    EXPECT_EQ(ReadWholeFile(folder / *result.backup).size(), 4066u) << "the backup is kept";
    EXPECT_EQ(Model().finish_count, c.uploaded && c.stage != ServiceStage::kUpload ? 1u : 0u);
    // The stage's own failure first, then where the settings are.
    test::Events shown = ui.Shown();
    std::string closing = c.uploaded
                              ? std::string(texts::kServiceSettingsKept) + kBackupName +
                                    texts::kServiceSettingsKeptEnd
                              : texts::kServiceNothingChanged +
                                    std::string(texts::kServiceNothingChangedCopy) + kBackupName;
    test::Events expected;
    if (!c.message.empty()) expected.push_back("error:" + result.stages.back().message);
    expected.push_back("error:" + closing);
    EXPECT_EQ(shown, expected);
    EXPECT_FALSE(guard.Busy());
  }
}

// A firmware for another device type: the upload's own message and nothing else, before anything
// is read from the device or written to it, and no backup file.
TEST_F(Service, AFirmwareForAnotherDeviceEndsBeforeAnythingIsReadOrWritten) {
  Model().type = 0x22;
  ServiceResult result = Run();
  EXPECT_EQ(result.outcome, JobOutcome::kFailed);
  EXPECT_TRUE(result.firmware_mismatch);
  EXPECT_EQ(StagesOf(result), (Stages{{ServiceStage::kUpload, JobOutcome::kFailed}}));
  EXPECT_EQ(ui.Shown(), (test::Events{std::string("error:") + texts::kTypeMismatch}));
  EXPECT_EQ(Model().Commands(), std::vector<uint8_t>{device::kIdentify});
  EXPECT_FALSE(result.backup);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
}  // namespace qv
