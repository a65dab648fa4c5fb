// The service cycle on the in-process simulated device: a person who pulls the cable and plugs
// it back in when the cycle looks for it, and the failures of each stage.

#include "jobs/service_cycle.h"

#include <gtest/gtest.h>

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

class Service : public test::JobTest {
 protected:
  Service() : image(ParseFirmwareImage(test::RomFor(2))) {}

  // The person at the device: the first look finds it gone (the cable is pulled), the next one
  // finds it back (plugged in again, when on_replug runs). Never, when they do not re-plug it.
  bool Look() {
    ++looks;
    if (!replugs) return true;
    if (looks == 1) {
      dev.Peer().Unplug();
      return false;
    }
    if (looks == 2) {
      dev.Peer().Replug();
      if (on_replug) on_replug();
    }
    return true;
  }

  ServiceResult Run(int64_t limit_ms = 30000) {
    ServiceRequest request{
        image, std::nullopt,
        DeviceWatch([this] { return Look(); }, dev.clock, [this] { return stop && stop(); },
                    [this](const std::string& text) { stages_shown.push_back(text); }),
        limit_ms, 500};
    return RunServiceCycle(*ctx, request);
  }

  Stages StagesOf(const ServiceResult& result) {
    Stages out;
    for (const auto& s : result.stages)
      out.emplace_back(s.stage, s.outcome);
    return out;
  }

  FirmwareImage image;
  int looks = 0;
  bool replugs = true;
  std::function<void()> on_replug;
  std::function<bool()> stop;
  std::vector<std::string> stages_shown;
};

TEST_F(Service, BringsTheDeviceThroughANewFirmwareWithItsSettingsIntact) {
  Model().settings[70] = 0x42;  // a setting of this device's own
  const sim::DeviceModel::Settings before = Model().settings;
  uint8_t at_replug = 0;
  on_replug = [&] { at_replug = Model().settings[70]; };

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
  EXPECT_EQ(at_replug, sim::DeviceModel::kFactoryByte) << "the upload reset the settings";
  EXPECT_TRUE(Model().settings == before) << "and the restore brought them back";
  EXPECT_EQ(Model().program_log.size(), 2u);
  ASSERT_EQ(result.backup, std::filesystem::path("2026_02_03_09_05.prmz"));
  EXPECT_TRUE(std::filesystem::exists(folder / *result.backup));
  // Its record: the backup's file and areas, and the firmware that went in.
  EXPECT_EQ(result.record.settings, DigestOf(ReadWholeFile(folder / *result.backup)));
  EXPECT_EQ(result.record.areas.size(), sim::DeviceModel::DefaultAreas().size());
  EXPECT_EQ(result.record.firmware, DigestOf(image.bytes));

  EXPECT_EQ(result.stages[0].message, texts::kSavedToFile + std::string("2026_02_03_09_05.prmz"));
  EXPECT_EQ(result.stages[1].message, texts::kUploadDone);
  EXPECT_EQ(result.stages[4].message, texts::kSettingsWritten);
  EXPECT_EQ(stages_shown, (std::vector<std::string>{texts::kReplugUnplug, texts::kReplugGone,
                                                    SettleStageText(500)}));
  EXPECT_EQ(find_calls, 2) << "the device is searched for again after the re-plug";
  EXPECT_FALSE(guard.Busy());
  EXPECT_FALSE(PortOpen());
}

TEST_F(Service, EachFailureStopsAtItsStageWithTheBackupKept) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    ServiceStage stage;
    JobOutcome outcome;
    std::string message;  // the stopped stage's message begins so
    bool uploaded;        // the firmware went in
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
       ServiceStage::kUpload, JobOutcome::kFailed, texts::kLowSupply, false},
      {"Ctrl-C during the backup stops the cycle before the upload",
       [this] {
         stop = [this] { return std::filesystem::exists(folder / "2026_02_03_09_05.prmz"); };
       },
       ServiceStage::kUpload, JobOutcome::kCancelled, "", false},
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
    std::filesystem::remove(folder / "2026_02_03_09_05.prmz");
    dev.device.SetPlan({});
    Model() = sim::DeviceModel();
    dev.Peer().Replug();
    looks = 0;
    replugs = true;
    on_replug = nullptr;
    stop = nullptr;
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
    EXPECT_EQ(Model().finish_count, c.uploaded ? 1u : 0u);
    EXPECT_FALSE(guard.Busy());
  }
}

}  // namespace
}  // namespace qv
