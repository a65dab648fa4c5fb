// What the desktop program's service button costs beside the CLI's service, in one run on the
// same simulated device and firmware: quorvane-devsim on a pseudo-terminal paced at 115200 baud
// with 5 ms of programming per page, a 16-page firmware. The CLI runs as a child
// (`quorvane-cli --device LINK --json service fw.rom`); the desktop program is its Qt window
// (offscreen) over the shell's presenter, the system's serial ports and clock, its service button
// clicked. For both, a hand pulls the cable as soon as the program asks for it (the CLI's stage
// line, the dialog's label) and plugs it back in 500 ms later; the device comes back with its
// settings reset by the upload, as the real one does.
//
// Each run's time is split at the prompt and at the plug-in: from the start to the prompt (the
// connection, the backup, the upload and the device's own 10 s), and from the plug-in to the
// closing message (the device seen back, the 10 s settle, the restore and its read-back). What a
// program adds beyond the waits is its time less the device's 10 s, the settle and the hand's
// 500 ms.
//
//   service_bench [RUNS [DEVSIM [CLI]]]   (default 3 runs of each, the programs of this build tree)

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_child.h"
#include "jobs/device_waits.h"
#include "jobs/job_texts.h"
#include "link/port_chooser.h"
#include "platform/clock.h"
#include "platform/device_registry.h"
#include "platform/ini_file.h"
#include "platform/port_table.h"
#include "platform/table_serial_platform.h"
#include "qt_main_window.h"
#include "qt_message_pump.h"
#include "shell/desktop_service.h"
#include "shell/main_form.h"

namespace {

using namespace qv;
namespace fs = std::filesystem;
using bench::BuiltProgram;
using bench::Child;
using bench::Clock;

constexpr int64_t kHandMs = 500;

// One service: its start, the prompt to unplug, the plug-in and the closing message.
struct Run {
  Clock::time_point start, prompt, plugged, end;
  bool done = false;

  double Ms(Clock::time_point from, Clock::time_point to) const {
    return std::chrono::duration<double, std::milli>(to - from).count();
  }
  double Total() const { return Ms(start, end); }
  double BeyondTheWaits() const {
    return Total() - kDeviceResetMs - kDesktopSettleMs - static_cast<double>(kHandMs);
  }
};

// The hand at the device: pulls the cable now and plugs it back in kHandMs later.
std::thread Replug(Child& devsim, Run& run) {
  run.prompt = Clock::now();
  devsim.Signal(SIGUSR1);
  return std::thread([&devsim, &run] {
    std::this_thread::sleep_for(std::chrono::milliseconds(kHandMs));
    run.plugged = Clock::now();
    devsim.Signal(SIGUSR2);
  });
}

// The simulated device on the link, once the link is there.
std::unique_ptr<Child> StartDevice(const std::string& devsim, const fs::path& link) {
  auto device =
      std::make_unique<Child>(std::vector<std::string>{devsim, "--link", link.string(), "--baud",
                                                       "115200", "--program-ms", "5"},
                              false);
  for (auto t0 = Clock::now(); !fs::exists(link);) {
    if (bench::MsSince(t0) > 5000) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return device;
}

Run ServiceByCli(const std::string& devsim_path, const std::string& cli, const fs::path& dir) {
  Run run;
  auto devsim = StartDevice(devsim_path, dir / "device");
  if (!devsim) return run;
  fs::remove(dir / "cli.prmz");
  run.start = Clock::now();
  Child service({cli, "--device", (dir / "device").string(), "--json", "service",
                 (dir / "fw.rom").string(), "--output", (dir / "cli.prmz").string()});
  if (!service.WaitFor(texts::kReplugUnplug, 60000)) return run;
  std::thread hand = Replug(*devsim, run);
  auto end = service.WaitFor(texts::kServiceDone, 60000);
  hand.join();
  run.done = end.has_value();
  if (end) run.end = *end;
  return run;
}

struct NoDevices : platform::DeviceRegistry {
  std::vector<std::string> InstanceNames() override { return {}; }
  std::optional<std::string> FriendlyName(const std::string&) override { return std::nullopt; }
};
struct NoChooser : TKV_RS232_SetNumDlg {
  bool ShowModal(const std::vector<std::string>&, int&) override { return false; }
};

Run ServiceByButton(const std::string& devsim_path, const fs::path& dir) {
  Run run;
  auto devsim = StartDevice(devsim_path, dir / "device");
  if (!devsim) return run;
  // The program beside its ini file, COM1 the simulator's link.
  const fs::path program = dir / "desktop" / "quorvane";
  fs::create_directories(program.parent_path());
  std::ofstream(program.string() + ".ini")
      << "[RS232]\r\nPort=1\r\n[Common]\r\nAuto=0\r\n[Ports]\r\nCOM1=" << (dir / "device").string()
      << "\r\n";
  TIniFile ini(program.string() + ".ini");
  platform::TableSerialPlatform ports(platform::PortTable::ForThisSystem(&ini));
  NoDevices registry;
  NoChooser chooser;
  qt::QtMessagePump pump;
  qt::QtMainWindow window;
  TMainForm form({window, chooser, ports, registry, platform::SystemClock(), pump, program});
  window.Attach(form);
  window.SetFileHook([&](const TOpenDialogSetup&) { return dir / "fw.rom"; });
  window.SetMessageHook([&](const qt::QtMainWindow::MessageBox& box) {
    run.end = Clock::now();
    run.done = box.kind == "info" && box.text.starts_with(texts::kServiceDone);
    if (!run.done) std::fprintf(stderr, "service_bench: %s\n", box.text.c_str());
    return Messages::kYes;
  });
  window.show();
  std::thread hand;
  QTimer person;
  QObject::connect(&person, &QTimer::timeout, [&] {
    auto* label = window.findChild<QLabel*>("ProgressLabel");
    if (!hand.joinable() && label && label->text().toStdString() == texts::kReplugUnplug) {
      hand = Replug(*devsim, run);
    }
  });
  person.start(0);
  run.start = Clock::now();
  window.findChild<QPushButton*>("bService")->click();
  person.stop();
  if (hand.joinable()) hand.join();
  window.close();
  return run;
}

void Report(const char* who, const std::vector<Run>& runs) {
  for (const Run& r : runs) {
    std::printf(
        "  %-8s %8.0f ms in all: %6.0f ms to the prompt, %6.0f ms from the plug-in to the "
        "end; %5.0f ms beyond the waits\n",
        who, r.Total(), r.Ms(r.start, r.prompt), r.Ms(r.plugged, r.end), r.BeyondTheWaits());
  }
}

double Median(std::vector<Run> runs) {
  std::sort(runs.begin(), runs.end(),
            [](const Run& a, const Run& b) { return a.Total() < b.Total(); });
  return runs[runs.size() / 2].Total();
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string devsim =
      argc > 2 ? argv[2] : BuiltProgram("devsim", "quorvane-devsim").string();
  const std::string cli = argc > 3 ? argv[3] : BuiltProgram("cli", "quorvane-cli").string();
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);

  std::string pattern = (fs::temp_directory_path() / "qv-service-bench-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  std::vector<uint8_t> rom(16 * 1024, 0x5A);
  for (uint8_t b : {0x21, 0x05, 0x04, 0x00, 0x80, 0x00, 0x00})
    rom.push_back(b);
  std::ofstream(dir / "fw.rom", std::ios::binary)
      .write(reinterpret_cast<const char*>(rom.data()), static_cast<std::streamsize>(rom.size()));

  std::vector<Run> by_cli, by_button;
  for (int i = 0; i < count; ++i) {
    by_cli.push_back(ServiceByCli(devsim, cli, dir));
    by_button.push_back(ServiceByButton(devsim, dir));
    if (!by_cli.back().done || !by_button.back().done) {
      std::fprintf(stderr, "service_bench: run %d did not end with the closing message\n", i + 1);
      return 1;
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);

  std::printf("the service of one device, 16 pages at 115200 baud, the hand's re-plug %lld ms:\n",
              static_cast<long long>(kHandMs));
  Report("CLI", by_cli);
  Report("button", by_button);
  const double added = Median(by_button) - Median(by_cli);
  std::printf("the button adds %.0f ms to the CLI's service (median of %d runs each): %s\n", added,
              count, added < 1000 ? "under 1 s" : "NOT under 1 s");
  return added < 1000 ? 0 : 1;
}
