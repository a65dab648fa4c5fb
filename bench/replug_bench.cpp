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
//   replug_bench [CYCLES [PAUSE_MS [DEVSIM]]]   (default 20 cycles, the wait's 250 ms pause,
//                                                the quorvane-devsim of this build tree)

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "apps/cli/ports_listing.h"
#include "shell/device_look.h"
#include "platform/ini_file.h"
#include "platform/clock.h"
#include "platform/port_table.h"
#include "platform/table_serial_platform.h"
#include "platform/this_system.h"

extern char** environ;

namespace {

using namespace qv;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// quorvane-devsim as a child process, its output thrown away.
class Devsim {
 public:
  Devsim(const std::string& program, const std::string& link) {
    std::vector<std::string> args = {program, "--link", link};
    std::vector<char*> argv;
    for (std::string& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Devsim() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  bool Running() const { return pid_ > 0; }
  void Signal(int signal) { ::kill(pid_, signal); }

 private:
  pid_t pid_ = -1;
};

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
double TimeUntil(Devsim& devsim, int signal, bool want, int64_t pause_ms,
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

fs::path DefaultDevsim() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return self.parent_path().parent_path() / "src" / "apps" / "devsim" / "quorvane-devsim";
}

}  // namespace

int main(int argc, char** argv) {
  const int cycles = argc > 1 ? std::atoi(argv[1]) : 20;
  const int64_t pause = argc > 2 ? std::atoll(argv[2]) : 250;
  const std::string devsim_path = argc > 3 ? argv[3] : DefaultDevsim().string();
  if (cycles <= 0 || pause < 0) {
    std::fprintf(stderr, "usage: replug_bench [CYCLES [PAUSE_MS [DEVSIM]]]\n");
    return 2;
  }
  const fs::path dir = fs::temp_directory_path() / ("replug_bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string link = (dir / "socket").string();
  Devsim devsim(devsim_path, link);
  if (!devsim.Running()) {
    std::fprintf(stderr, "replug_bench: cannot start %s\n", devsim_path.c_str());
    return 1;
  }

  platform::TableSerialPlatform serial(platform::PortTable::SinglePath(link));
  auto look = [&] {
    return DeviceAnswers(serial, nullptr, 1, platform::SystemClock(), nullptr);
  };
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
      cli::SearchAsAutoWould(table, *registry, platform::SystemClock(), HeldPorts::kPassOver);
      search.ms.push_back(MsSince(t0));
    }
    std::printf("\n");
    Report("--auto's search, no device of ours", search);
  }
  fs::remove_all(dir);
  return 0;
}
