// What a production line spends on each device beyond its job and the settle time: from a
// plug-in to the first answered Identify, and from a pull to the device being seen gone. The
// device is quorvane-devsim on a pseudo-terminal, named by its --link (as a fixture's line names
// its socket's /dev/serial/by-path link), plugged in and pulled with its signals; the tool looks
// at it as the CLI's device waits do (DeviceAnswers: the port opened quietly, Identify, closed).
// Each figure is taken with the looks back to back (the floor: the look itself and the
// simulator's reaction) and with the wait's pause between looks, the signal landing at a random
// moment of the pause as a hand would. A look that is under way when the device goes does not
// end early: Identify's three tries run out first (about 0.4 s), which the pause makes rare and
// back-to-back looks make common. It also times one automatic search of this machine (no device
// of ours in it), which --auto adds to every look.
//
// Then the same two figures for the line itself: `quorvane-cli --device LINK line identify`
// against the simulator, its cable pulled a random moment (up to the pause) after the line has
// shown a device's result, and plugged in a random moment after the line has said it waits for
// the next device, as a hand would: from the pull to the line being ready for the next device (its
// stage "Подключите МК к USB..." on stderr), and from the plug-in to the first Identify that the
// simulator answers (its request log) and to the line's status line for that device (the job of
// identify is one Identify more).
//
//   replug_bench [CYCLES [PAUSE_MS [DEVSIM [CLI]]]]   (default 20 cycles, the wait's 250 ms
//                                                      pause, the quorvane-devsim and
//                                                      quorvane-cli of this build tree)

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_child.h"
#include "jobs/job_texts.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/port_table.h"
#include "platform/table_serial_platform.h"
#include "platform/this_system.h"
#include "shell/device_look.h"
#include "shell/ports_listing.h"

namespace {

using namespace qv;
namespace fs = std::filesystem;
using bench::BuiltProgram;
using bench::Child;
using bench::Clock;
using bench::MsSince;

struct Figures {
  std::vector<double> ms;
  double Median() {
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0 : ms[ms.size() / 2];
  }
  double Max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

// Sends the signal, then looks as the wait does (a random part of the pause first, then a look,
// then the whole pause between looks) until the look says `want`; the time from the signal.
double TimeUntil(Child& devsim, int signal, bool want, int64_t pause_ms,
                 const std::function<bool()>& look, std::mt19937& random) {
  auto t0 = Clock::now();
  devsim.Signal(signal);
  if (pause_ms > 0) {
    std::uniform_int_distribution<int64_t> phase(0, pause_ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(phase(random)));
  }
  while (look() != want) {
    if (MsSince(t0) > 10000) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
  }
  return MsSince(t0);
}

void Report(const char* what, Figures& f) {
  std::printf("  %-40s median %8.2f ms   max %8.2f ms\n", what, f.Median(), f.Max());
}

double MsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The line itself against the simulator: what it adds to each device, see the top of the file.
bool MeasureTheLine(const std::string& devsim_path, const std::string& cli_path,
                    const std::string& link, int cycles, int64_t pause_ms, std::mt19937& random) {
  constexpr const char* kStatus = "quorvane-cli: device ";
  constexpr const char* kIdentifyRequest = " cmd=1 ";
  Child devsim({devsim_path, "--log", "--link", link});
  for (auto t0 = Clock::now(); !fs::exists(link);) {
    if (MsSince(t0) > 5000) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Child line({cli_path, "--device", link, "line", "identify"});
  if (!devsim.Running() || !line.Running() || !line.WaitFor(kStatus, 10000)) return false;
  Figures ready, answered, status;
  std::uniform_int_distribution<int64_t> hand(0, pause_ms);
  for (int i = 0; i < cycles; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(hand(random)));
    auto pulled = Clock::now();
    devsim.Signal(SIGUSR1);
    auto waiting = line.WaitFor(texts::kLineConnect, 10000);
    if (!waiting) return false;
    ready.ms.push_back(MsBetween(pulled, *waiting));
    std::this_thread::sleep_for(std::chrono::milliseconds(hand(random)));
    devsim.Drain();
    auto plugged = Clock::now();
    devsim.Signal(SIGUSR2);
    auto identified = devsim.WaitFor(kIdentifyRequest, 10000);
    auto shown = line.WaitFor(kStatus, 10000);
    if (!identified || !shown) return false;
    answered.ms.push_back(MsBetween(plugged, *identified));
    status.ms.push_back(MsBetween(plugged, *shown));
  }
  std::printf(
      "\nthe line (quorvane-cli line identify), pull and plug-in a random moment up to "
      "%lld ms after it asks for them:\n",
      static_cast<long long>(pause_ms));
  Report("pull to the line ready for the next", ready);
  Report("plug-in to the first answered Identify", answered);
  Report("plug-in to the device's status line", status);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int cycles = argc > 1 ? std::atoi(argv[1]) : 20;
  const int64_t pause = argc > 2 ? std::atoll(argv[2]) : 250;
  const std::string devsim_path =
      argc > 3 ? argv[3] : BuiltProgram("devsim", "quorvane-devsim").string();
  const std::string cli_path = argc > 4 ? argv[4] : BuiltProgram("cli", "quorvane-cli").string();
  if (cycles <= 0 || pause < 0) {
    std::fprintf(stderr, "usage: replug_bench [CYCLES [PAUSE_MS [DEVSIM [CLI]]]]\n");
    return 2;
  }
  const fs::path dir = fs::temp_directory_path() / ("replug_bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string link = (dir / "socket").string();
  std::optional<Child> devsim_holder;
  devsim_holder.emplace(std::vector<std::string>{devsim_path, "--link", link}, false);
  Child& devsim = *devsim_holder;
  if (!devsim.Running()) {
    std::fprintf(stderr, "replug_bench: cannot start %s\n", devsim_path.c_str());
    return 1;
  }

  platform::TableSerialPlatform serial(platform::PortTable::SinglePath(link));
  auto look = [&] { return DeviceAnswers(serial, nullptr, 1, platform::SystemClock(), nullptr); };
  for (auto t0 = Clock::now(); !look();) {
    if (MsSince(t0) > 5000) {
      std::fprintf(stderr, "replug_bench: the simulated device does not answer at %s\n",
                   link.c_str());
      return 1;
    }
  }

  std::mt19937 random(12345);
  std::printf("replug_bench: %d cycles against %s\n\n", cycles, devsim_path.c_str());
  Figures look_ms;
  for (int i = 0; i < 50; ++i) {
    auto t0 = Clock::now();
    look();
    look_ms.ms.push_back(MsSince(t0));
  }
  Report("one look at a device that answers", look_ms);

  for (int64_t p : {int64_t{0}, pause}) {
    Figures gone, back;
    for (int i = 0; i < cycles; ++i) {
      double g = TimeUntil(devsim, SIGUSR1, false, p, look, random);
      double b = TimeUntil(devsim, SIGUSR2, true, p, look, random);
      if (g < 0 || b < 0) {
        std::fprintf(stderr, "replug_bench: the device did not go or come back in 10 s\n");
        return 1;
      }
      gone.ms.push_back(g);
      back.ms.push_back(b);
    }
    std::printf("\nlooks %s:\n",
                p == 0 ? "back to back" : ("every " + std::to_string(p) + " ms").c_str());
    Report("plug-in to the first answered Identify", back);
    Report("pull to the device seen gone", gone);
    if (p == pause) break;
  }

  // The automatic search of this machine, which --auto runs before each look.
  TIniFile ini{fs::path()};
  platform::TableSerialPlatform table(platform::PortTable::ForThisSystem(&ini));
  auto registry = platform::MakeSystemDeviceRegistry(platform::PortTable::ForThisSystem(&ini));
  if (registry) {
    Figures search;
    for (int i = 0; i < 50; ++i) {
      auto t0 = Clock::now();
      SearchAsAutoWould(table, *registry, platform::SystemClock(), HeldPorts::kPassOver);
      search.ms.push_back(MsSince(t0));
    }
    std::printf("\n");
    Report("--auto's search, no device of ours", search);
  }

  devsim_holder.reset();
  if (!MeasureTheLine(devsim_path, cli_path, (dir / "line-socket").string(), cycles, pause,
                      random)) {
    std::fprintf(stderr, "replug_bench: the line did not serve the simulated device\n");
    return 1;
  }
  fs::remove_all(dir);
  return 0;
}
