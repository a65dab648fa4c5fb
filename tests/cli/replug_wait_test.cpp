/*
 * Tests the wait for a device to be unplugged and plugged back in. A table of scripted answers
 * drives ReplugWait on a virtual clock, and each row checks the outcome, the stages reported and
 * how many looks were made. A PressingClock sets the interrupt flag at a chosen virtual time.
 * DeviceAnswers is checked against a simulated device for each way of finding the port, and
 * SettleStageText for how it writes seconds.
 */
#include "apps/cli/replug_wait.h"

#include <gtest/gtest.h>

#include "listed_registry.h"
#include "platform/fake/fake_serial.h"
#include "pressing_clock.h"
#include "sim/in_process_device.h"

namespace qv::cli {
namespace {

// A device whose answers to the looks are scripted; each look takes 100 ms of virtual time.
struct Row {
  std::string name;
  std::vector<bool> answers;  // the looks in order; after the last, the last answer repeats
  int64_t limit_ms;
  // With 115 looks at 350 ms each, the clock reaches 115 × 350 = 40250 ms, the first point past
  // 40000, which is why the "no time limit" row expects 115 looks.
  int64_t interrupt_at_ms;  // -1: never
  ReplugOutcome outcome;
  std::vector<std::string> stages;
  // How many times ReplugWait called the look, counted by the lambda below.
  int looks;
};

TEST(ReplugWait, WaitsForTheDeviceToGoAndComeBackThenSettles) {
  const std::string settle = SettleStageText(2000);
  const std::vector<Row> rows = {
      {"unplugged and plugged back",
       {true, true, false, false, true},
       30000,
       -1,
       ReplugOutcome::kBack,
       {texts::kReplugUnplug, texts::kReplugGone, settle},
       5},
      {"already unplugged at the start",
       {false, true},
       30000,
       -1,
       ReplugOutcome::kBack,
       {texts::kReplugUnplug, texts::kReplugGone, settle},
       2},
      // A look every 350 ms: the fourth ends at 1150 ms, past the limit.
      {"never unplugged", {true}, 1000, -1, ReplugOutcome::kTimedOut, {texts::kReplugUnplug}, 4},
      {"never plugged back",
       {true, false},
       1000,
       -1,
       ReplugOutcome::kTimedOut,
       {texts::kReplugUnplug, texts::kReplugGone},
       4},
      {"no time limit",
       std::vector<bool>(200, true),
       0,
       40000,
       ReplugOutcome::kInterrupted,
       {texts::kReplugUnplug},
       115},
      {"Ctrl-C while settling",
       {false, true},
       30000,
       1000,
       ReplugOutcome::kInterrupted,
       {texts::kReplugUnplug, texts::kReplugGone, settle},
       2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    platform::fake::VirtualClock clock;
    std::atomic<bool> interrupted{false};
    int looks = 0;
    auto look = [&] {
      // The index is clamped to the last answer, so answers must not be empty.
      bool answer = row.answers[std::min<size_t>(looks, row.answers.size() - 1)];
      ++looks;
      // The look advances the raw clock, not the pressing one, so only the wait's own sleeps can
      // press Ctrl-C.
      clock.SleepMs(100);
      return answer;
    };
    // Ctrl-C is pressed when the virtual time passes interrupt_at_ms.
    PressingClock pressing(clock, interrupted, row.interrupt_at_ms);
    std::vector<std::string> stages;
    ReplugWait wait(look, pressing, interrupted, [&](const std::string& s) { stages.push_back(s); },
                    {row.limit_ms, 2000, 250});
    EXPECT_EQ(wait.Run(), row.outcome);
    EXPECT_EQ(stages, row.stages);
    EXPECT_EQ(looks, row.looks);
    // For the first row: 5 × 100 + 4 × 250 + 2000 = 3500 ms.
    if (row.outcome == ReplugOutcome::kBack) {
      // The settle time passes after the last look, to the slice.
      EXPECT_EQ(clock.NowMs(), row.looks * 100 + (row.looks - 1) * 250 + 2000);
    }
  }
}

TEST(DeviceAnswers, FindsThePortAsTheJobWouldAndOnlyAsksWhoItIs) {
  sim::InProcessDevice dev(5);
  ListedRegistry registry;
  registry.entries = {{"a", "Holtek USB-UART (COM5)"}};
  // A port number of 5 is used directly; a port of 0 with a registry finds the device through an
  // entry naming COM5.
  EXPECT_TRUE(DeviceAnswers(dev.Platform(), nullptr, 5, dev.clock, nullptr)) << "--port 5";
  EXPECT_TRUE(DeviceAnswers(dev.Platform(), &registry, 0, dev.clock, nullptr)) << "--auto";
  registry.entries = {};
  EXPECT_FALSE(DeviceAnswers(dev.Platform(), &registry, 0, dev.clock, nullptr))
      << "no USB entry of the device";
  dev.Peer().Unplug();
  EXPECT_FALSE(DeviceAnswers(dev.Platform(), nullptr, 5, dev.clock, nullptr)) << "port gone";
  dev.Peer().Replug();
  dev.device.Plan().Add(sim::FaultRule(sim::FaultKind::kSilent));
  EXPECT_FALSE(DeviceAnswers(dev.Platform(), nullptr, 5, dev.clock, nullptr)) << "silent";
  EXPECT_EQ(dev.Model().Commands(), std::vector<uint8_t>(dev.Model().Log().size(), 1))
      << "every look sends Identify and nothing else";
  EXPECT_FALSE(dev.Line().is_open) << "each look closes the port again";
}

// The seconds keep only the digits they need: 1500 ms gives 1.5 and 250 ms gives 0.25.
TEST(ReplugWait, SettleStageSaysTheSecondsAsGiven) {
  EXPECT_EQ(SettleStageText(10000), "МК подключён. Ожидание 10 с...");
  EXPECT_EQ(SettleStageText(0), "МК подключён. Ожидание 0 с...");
  EXPECT_EQ(SettleStageText(1500), "МК подключён. Ожидание 1.5 с...");
  EXPECT_EQ(SettleStageText(250), "МК подключён. Ожидание 0.25 с...");
}

}  // namespace
}  // namespace qv::cli
