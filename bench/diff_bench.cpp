// What a comparison of the device with a settings file costs (diff FILE, restore --dry-run, the
// desktop programs' question before a restore): the simulated device on a real pseudo-terminal,
// paced like a 115200-baud line (11 bits a character), through the whole stack. It reads
// Identify, the FAT's three blocks and the blocks that hold the areas, so it costs what reading
// those blocks costs: shown for the simulator's four areas (15 blocks, 2 of them among the FAT's)
// and for one area over all 127 blocks, against a backup's 127 blocks and the wire's limit.

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jobs/device_door.h"
#include "jobs/file_io.h"
#include "jobs/job_session.h"
#include "jobs/job_ui.h"
#include "jobs/settings_backup.h"
#include "jobs/settings_compare.h"
#include "jobs/settings_file.h"
#include "link/KV_RS232.h"
#include "link/device_commands.h"
#include "platform/clock.h"
#include "platform/message_pump.h"
#include "platform/table_serial_platform.h"
#include "sim/pty_device.h"

namespace {

constexpr uint32_t kBaud = qv::device::kBaudRate;
constexpr int kRounds = 5;

class QuietProgress final : public qv::ProgressDialog {
 public:
  void SetLabel(const std::string&) override {}
  void SetGauge(int) override {}
  void ShowGauge(bool) override {}
  void ShowCancel(bool) override {}
  bool Cancelled() const override { return false; }
};

class BenchUI final : public qv::JobUI {
 public:
  void ShowError(const std::string& text) override {
    std::fprintf(stderr, "error: %s\n", text.c_str());
  }
  void ShowInfo(const std::string&) override {}
  int AskYesNo(const std::string&) override { return kYes; }
  std::unique_ptr<qv::ProgressDialog> CreateProgress() override {
    return std::make_unique<QuietProgress>();
  }
  std::optional<std::filesystem::path> ChooseFirmwareFile() override { return std::nullopt; }
  std::optional<std::filesystem::path> ChooseSettingsFile() override { return std::nullopt; }
  void ProcessMessages() override {}
};

// The machine's load while the runs took place: the device thread's pacing needs a free core, so
// a busy machine shows up as time over the limit.
std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return one + " " + five;
}

// Wall time and the wire's limit of one run, and what it asked.
struct Run {
  double wall = 0;
  double limit = 0;
  uint64_t requests = 0;
  qv::JobResult result;
};

struct Line {
  std::atomic<uint64_t> limit_us{0};
  std::atomic<uint64_t> requests{0};
};

template <typename Job>
Run Measure(Line& line, Job job) {
  uint64_t limit0 = line.limit_us, requests0 = line.requests;
  auto t0 = std::chrono::steady_clock::now();
  Run run;
  run.result = job();
  run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  run.limit = static_cast<double>(line.limit_us - limit0) / 1e6;
  run.requests = line.requests - requests0;
  return run;
}

Run Median(std::vector<Run> runs) {
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.wall < b.wall; });
  return runs[runs.size() / 2];
}

// The comparison as diff FILE runs it: a session of its own, the connection, then the reads.
qv::JobResult DiffWithDevice(qv::JobContext& ctx, const qv::SettingsFile& file) {
  qv::DeviceDoor door(ctx);
  if (!door.Open(/*process_messages=*/false)) return door.NotOpened();
  return door.Finish(qv::RunDeviceDiff(ctx, door.Device(), file));
}

void Report(const char* name, const Run& diff, const Run& backup) {
  std::printf("%s\n", name);
  std::printf("  exchanges   %llu (a backup: %llu)\n",
              static_cast<unsigned long long>(diff.requests),
              static_cast<unsigned long long>(backup.requests));
  std::printf("  limit       %.3f s (a backup: %.3f s)\n", diff.limit, backup.limit);
  std::printf("  wall time   %.3f s (%+.1f %% over the limit; a backup: %.3f s)\n", diff.wall,
              (diff.wall / diff.limit - 1.0) * 100.0, backup.wall);
}

}  // namespace

int main() {
  qv::sim::SimDevice sim;
  sim.pacing.baud = kBaud;
  Line line;
  qv::sim::PtyDevice::Options options;
  options.on_request = [&](const qv::sim::RequestRecord& r, const qv::sim::WireReply& reply) {
    line.limit_us +=
        static_cast<uint64_t>((r.payload.size() + 6 + reply.bytes.size()) * 11e6 / kBaud) +
        static_cast<uint64_t>(reply.delay_ms) * 1000;
    line.requests++;
  };
  qv::sim::PtyDevice pty(std::move(sim), options);
  if (auto ec = pty.Start()) {
    std::fprintf(stderr, "cannot open a pseudo-terminal: %s\n", ec.message().c_str());
    return 1;
  }
  BenchUI ui;
  qv::platform::TableSerialPlatform platform(qv::platform::PortTable::SinglePath(pty.SlavePath()));
  qv::platform::NullMessagePump pump;
  qv::TKV_RS link(platform, ui, qv::platform::SystemClock(), pump);
  qv::WindowFields fields;
  qv::JobGuard guard;
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "qv-diff-bench";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  qv::JobContext ctx{link, &ui, qv::platform::SystemClock(), [] { return true; }, fields, guard};
  ctx.backup_folder = folder;

  std::printf("comparison of the device with a settings file at %u baud, medians of %d runs\n",
              kBaud, kRounds);
  for (bool all_blocks : {false, true}) {
    if (all_blocks) {
      // One area from address 48 to the end: its 4044 bytes compared lie in blocks 1 to 127.
      pty.With([](qv::sim::SimDevice& d) {
        auto& s = d.Model().settings;
        s[32] = 1;
        s[36] = 48, s[37] = 0, s[38] = 0xD0, s[39] = 0x0F;
        return 0;
      });
    }
    std::vector<Run> backups, diffs;
    for (int round = 0; round < kRounds; ++round) {
      backups.push_back(Measure(line, [&] { return qv::BackupSettings(ctx); }));
      if (!backups.back().result.settings_file) return 1;
      qv::SettingsFile file =
          qv::DecodeSettingsFile(qv::ReadWholeFile(*backups.back().result.settings_file));
      diffs.push_back(Measure(line, [&] { return DiffWithDevice(ctx, file); }));
      if (!diffs.back().result.diff || !diffs.back().result.diff->Same()) {
        std::fprintf(stderr, "the comparison failed or found a difference\n");
        return 1;
      }
      std::filesystem::remove(*backups.back().result.settings_file);
    }
    Report(all_blocks ? "one area over all 127 blocks" : "the simulator's four areas",
           Median(diffs), Median(backups));
  }
  std::printf("load average %s (1 and 5 minutes)\n", LoadAverage().c_str());
  pty.Stop();
  std::filesystem::remove_all(folder);
  return 0;
}
