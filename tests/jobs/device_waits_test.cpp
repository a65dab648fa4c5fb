// The waits for the device to go and to come back, on a virtual clock with scripted looks.

#include "jobs/device_waits.h"
#include "jobs/date_time_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "jobs/job_texts.h"
#include "platform/fake/fake_serial.h"

namespace qv {
namespace {

// A device whose answers to the looks are scripted; each look takes 100 ms of virtual time.
struct Row {
  std::string name;
  std::vector<bool> answers;  // the looks in order; after the last, the last answer repeats
  int64_t limit_ms;
  int64_t cancel_at_ms;  // -1: never
  WaitOutcome outcome;
  std::vector<std::string> stages;
  int looks;
};

TEST(WaitForReplug, WaitsForTheDeviceToGoAndComeBackThenSettles) {
  const std::string settle = SettleStageText(2000);
  const std::vector<Row> rows = {
      {"unplugged and plugged back",
       {true, true, false, false, true},
       30000,
       -1,
       WaitOutcome::kDone,
       {texts::kReplugUnplug, texts::kReplugGone, settle},
       5},
      {"already unplugged at the start",
       {false, true},
       30000,
       -1,
       WaitOutcome::kDone,
       {texts::kReplugUnplug, texts::kReplugGone, settle},
       2},
      // A look every 350 ms: the fourth ends at 1150 ms, past the limit.
      {"never unplugged", {true}, 1000, -1, WaitOutcome::kTimedOut, {texts::kReplugUnplug}, 4},
      {"never plugged back",
       {true, false},
       1000,
       -1,
       WaitOutcome::kTimedOut,
       {texts::kReplugUnplug, texts::kReplugGone},
       4},
      {"no time limit",
       std::vector<bool>(200, true),
       0,
       40000,
       WaitOutcome::kCancelled,
       {texts::kReplugUnplug},
       115},
      {"cancelled while settling",
       {false, true},
       30000,
       1000,
       WaitOutcome::kCancelled,
       {texts::kReplugUnplug, texts::kReplugGone, settle},
       2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    platform::fake::VirtualClock clock;
    int looks = 0;
    auto look = [&] {
      bool answer = row.answers[std::min<size_t>(looks, row.answers.size() - 1)];
      ++looks;
      clock.SleepMs(100);
      return answer;
    };
    auto cancelled = [&] { return row.cancel_at_ms >= 0 && clock.NowMs() >= row.cancel_at_ms; };
    std::vector<std::string> stages;
    DeviceWatch watch(look, clock, cancelled, [&](const std::string& s) { stages.push_back(s); });
    EXPECT_EQ(WaitForReplug(watch, row.limit_ms, 2000), row.outcome);
    EXPECT_EQ(stages, row.stages);
    EXPECT_EQ(looks, row.looks);
    if (row.outcome == WaitOutcome::kDone) {
      // The settle time passes after the last look, to the slice.
      EXPECT_EQ(clock.NowMs(), row.looks * 100 + (row.looks - 1) * 250 + 2000);
    }
  }
}

// The production line's use: a device to arrive without a time limit, then to go, each wait on
// its own with its own stage text.
TEST(DeviceWatch, ArrivalAndDepartureWaitOnTheirOwn) {
  platform::fake::VirtualClock clock;
  std::vector<bool> answers = {false, false, true, true, false};
  size_t looks = 0;
  std::vector<std::string> stages;
  DeviceWatch watch([&] { return answers[std::min(looks++, answers.size() - 1)]; }, clock,
                    [] { return false; }, [&](const std::string& s) { stages.push_back(s); },
                    /*poll_ms=*/500);
  EXPECT_EQ(watch.UntilBack("come", std::nullopt), WaitOutcome::kDone);
  EXPECT_EQ(looks, 3u);
  EXPECT_EQ(clock.NowMs(), 1000);
  EXPECT_EQ(watch.UntilGone("go", std::nullopt), WaitOutcome::kDone);
  EXPECT_EQ(looks, 5u);
  EXPECT_EQ(stages, (std::vector<std::string>{"come", "go"}));
  EXPECT_FALSE(watch.Cancelled());
}

TEST(WaitForReplug, SettleStageSaysTheSecondsAsGiven) {
  EXPECT_EQ(SettleStageText(10000), "МК подключён. Ожидание 10 с...");
  EXPECT_EQ(SettleStageText(0), "МК подключён. Ожидание 0 с...");
  EXPECT_EQ(SettleStageText(1500), "МК подключён. Ожидание 1.5 с...");
  EXPECT_EQ(SettleStageText(250), "МК подключён. Ожидание 0.25 с...");
  EXPECT_EQ(SecondsText(30005), "30.005");
}

}  // namespace
}  // namespace qv
