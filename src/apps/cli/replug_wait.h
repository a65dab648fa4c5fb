#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace qv {
class LinkObserver;
namespace platform {
class Clock;
class DeviceRegistry;
class SerialPlatform;
}  // namespace platform
}  // namespace qv

namespace qv::texts {

// The stages of the CLI's re-plug wait, in the style of the system's own texts.
inline constexpr const char* kReplugUnplug =
    "Отключите МК от USB, подождите 5 секунд и вновь подключите его...";
inline constexpr const char* kReplugGone = "МК отключён. Подключите его вновь...";
// Followed by the settle time in seconds and kReplugBackEnd.
inline constexpr const char* kReplugBack = "МК подключён. Ожидание ";
inline constexpr const char* kReplugBackEnd = " с...";
inline constexpr const char* kReplugTimedOut =
    "МК не был переподключён за отведённое время. Настройки не записаны.";
}  // namespace qv::texts

namespace qv::cli {

enum class ReplugOutcome {
  kBack,         // the device went away, came back and the settle time has passed
  kTimedOut,     // the time limit passed first
  kInterrupted,  // Ctrl-C
};

// Watches for the device to be unplugged and plugged back in, in place of the restore's re-plug
// question: looks at the device until it no longer answers, then until it answers again, then
// waits the settle time. Every look only asks the device who it is; nothing is written to it.
class ReplugWait {
 public:
  struct Settings {
    int64_t limit_ms = 30000;  // for the unplugging and the plugging in; 0: until Ctrl-C
    int64_t settle_ms = 10000;
    int64_t poll_ms = 250;  // between two looks
  };
  // Whether the device answers now.
  using Look = std::function<bool()>;
  // Told each stage text, for the progress lines and the trace.
  using StageSink = std::function<void(const std::string&)>;

  ReplugWait(Look look, platform::Clock& clock, const std::atomic<bool>& interrupted,
             StageSink stage, Settings settings);

  ReplugOutcome Run();

 private:
  // Sleeps for ms, or less when Ctrl-C comes; false on Ctrl-C.
  bool Sleep(int64_t ms);

  Look look_;
  platform::Clock& clock_;
  const std::atomic<bool>& interrupted_;
  StageSink stage_;
  Settings settings_;
};

// The settle stage's text: "МК подключён. Ожидание 10 с..." (1.5 s as "1.5").
std::string SettleStageText(int64_t settle_ms);

// One look at the device on a serial platform: its port (the one named, or the one the
// automatic search finds when a registry is given), opened quietly, asked Identify once (three
// tries), closed again. The observer, when given, sees the look's wire events (the trace).
bool DeviceAnswers(platform::SerialPlatform& serial, platform::DeviceRegistry* registry, int port,
                   platform::Clock& clock, LinkObserver* observer);

}  // namespace qv::cli
