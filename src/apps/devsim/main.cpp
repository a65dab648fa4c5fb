// quorvane-devsim: a simulated device on a pseudo-terminal, to try the tool without hardware and
// to test the real serial path against it.

#include <signal.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "devsim_options.h"
#include "settings_image.h"
#include "sim/pty_device.h"
#include "sim/unit_batch.h"

namespace qv::devsim {
namespace {

std::string PayloadText(const std::vector<uint8_t>& bytes, size_t max) {
  std::string text;
  for (size_t i = 0; i < bytes.size() && i < max; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
    text += hex;
  }
  if (bytes.size() > max) text += " ...";
  return text;
}

// A replay has no recorded reply to this request: said on stderr whether or not --log is given.
void ReportUnrecorded(const sim::RequestRecord& r) {
  std::fprintf(stderr,
               "quorvane-devsim: request #%u (cmd=%u, frame%s) is not in the trace; no reply\n",
               r.number, r.command, PayloadText(r.frame, 300).c_str());
}

void LogRequest(const sim::RequestRecord& r, const sim::WireReply& reply) {
  std::string what;
  if (reply.unrecorded) {
    what = "not in the trace, no reply";
  } else if (!r.checksum_ok) {
    what = "bad checksum, no reply";
  } else if (reply.unplug) {
    what = "unplugged" + (reply.replug_ms ? ", back in " + std::to_string(reply.replug_ms) + " ms"
                                          : std::string());
  } else if (reply.bytes.empty()) {
    what = r.executed ? "no reply" : "refused, no reply";
  } else {
    what =
        (r.executed ? "reply " : "refused, reply ") + std::to_string(reply.bytes.size()) + " bytes";
    if (reply.delay_ms) what += " after " + std::to_string(reply.delay_ms) + " ms";
  }
  std::string payload = PayloadText(r.payload, 8);
  std::fprintf(stderr, "#%u cmd=%u payload=%zu:%s -> %s\n", r.number, r.command, r.payload.size(),
               payload.c_str(), what.c_str());
}

// Saves the settings memory for --settings-out; a failure is reported, the device goes on.
void SaveSettings(const std::string& path, const sim::DeviceModel::Settings& settings) {
  std::string error;
  if (!WriteSettingsImage(path, settings, error)) {
    std::fprintf(stderr, "quorvane-devsim: %s\n", error.c_str());
  }
}

// --units: the units that take turns on the port. A plug-in after a pull brings the next one; a
// plug-in without a pull (after the device dropped off by a fault rule) brings the same one back.
struct Batch {
  sim::UnitBatch units;
  bool pulled = false;
  bool empty = false;  // every unit had its turn and has been pulled
};

// Makes the device the batch's first unit, before it is served.
std::optional<Batch> StartBatch(const Options& options, sim::SimDevice& device) {
  if (options.units == 0) return std::nullopt;
  Batch batch{
      sim::UnitBatch(options.units, device.Model().settings, options.plan, options.unit_plans)};
  batch.units.PlugNext(device);
  return batch;
}

void ReportUnit(const sim::UnitBatch& units) {
  std::cout << "unit: " << units.Current() << ' ' << sim::UnitSerialText(units.Current())
            << std::endl;
}

// SIGUSR2: the cable goes back in. With a batch, after a pull, the port comes back with the next
// unit, or stays empty once every unit had its turn.
void PlugIn(sim::PtyDevice& pty, std::optional<Batch>& batch) {
  if (batch && (batch->pulled || batch->empty)) {
    batch->pulled = false;
    batch->empty =
        batch->empty || !pty.With([&](sim::SimDevice& d) { return batch->units.PlugNext(d); });
    if (batch->empty) {
      std::cout << "units: none left" << std::endl;
      return;
    }
    ReportUnit(batch->units);
  }
  // The new pty's path is printed by on_replug.
  pty.Replug();
}

// The device as the options describe it: its identity, its line speed, its page programming time.
sim::SimDevice MakeDevice(const Options& options) {
  sim::SimDevice device(options.plan);
  device.Model().type = options.type;
  device.Model().version = options.version;
  device.pacing.baud = options.baud;
  device.command_ms[20] = options.program_ms;
  return device;
}

// --replay: the device answers from a recorded trace. False after the problem has been written.
bool LoadReplay(const Options& options, sim::SimDevice& device) {
  if (options.replay_path.empty()) return true;
  sim::ReplayScript script;
  std::string error;
  if (!sim::LoadReplayScript(options.replay_path, script, error)) {
    std::cerr << "quorvane-devsim: cannot replay " << options.replay_path << ": " << error << "\n";
    return false;
  }
  if (const auto& cut_off = script.CutOffAt()) {
    std::cerr << "quorvane-devsim: " << sim::CutOffNotice(options.replay_path, *cut_off) << "\n";
  }
  device.SetReplay(std::move(script), options.replay_timing);
  return true;
}

// --settings-in: the settings memory the device starts with. False after the problem has been
// written.
bool LoadSettings(const Options& options, sim::SimDevice& device) {
  if (options.settings_in.empty()) return true;
  std::string error;
  if (!ReadSettingsImage(options.settings_in, device.Model().settings, error)) {
    std::cerr << "quorvane-devsim: " << error << "\n";
    return false;
  }
  return true;
}

// SIGINT and SIGTERM (stop), SIGUSR1 (pull the cable) and SIGUSR2 (plug it back in) are taken
// by sigwait in ServeUntilStopped; they are blocked before the device thread starts so that it
// inherits the mask and never takes them itself.
sigset_t BlockControlSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2})
    sigaddset(&signals, s);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

// What the pty reports: each request with --log (a replay's unrecorded ones always), and each
// new pty after a re-plug.
sim::PtyDevice::Options PtyOptionsFor(const Options& options) {
  sim::PtyDevice::Options pty_options;
  pty_options.link_path = options.link_path;
  if (options.log) {
    pty_options.on_request = LogRequest;
  } else if (!options.replay_path.empty()) {
    pty_options.on_request = [](const sim::RequestRecord& r, const sim::WireReply& reply) {
      if (reply.unrecorded) ReportUnrecorded(r);
    };
  }
  // Without --link a script finds the device again by this line.
  pty_options.on_replug = [](const std::string& path) {
    std::cout << "pty: " << path << std::endl;
  };
  return pty_options;
}

// --settings-out: the settings memory is saved after every store the device executes.
void SaveSettingsOnStore(sim::PtyDevice& pty, const std::string& path) {
  pty.With([&](sim::SimDevice& d) {
    sim::DeviceModel& model = d.Model();
    model.on_store = [&model, path] { SaveSettings(path, model.settings); };
  });
}

// The lines a script waits for: the pty's path, the link's, and the batch's first unit.
void ReportServing(const sim::PtyDevice& pty, const Options& options,
                   const std::optional<Batch>& batch) {
  std::cout << "pty: " << pty.SlavePath() << std::endl;
  if (!options.link_path.empty()) std::cout << "link: " << options.link_path << std::endl;
  if (batch) ReportUnit(batch->units);
}

// Pulls and plugs the cable on SIGUSR1 and SIGUSR2 until SIGINT or SIGTERM.
void ServeUntilStopped(const sigset_t& signals, sim::PtyDevice& pty, std::optional<Batch>& batch) {
  for (int signal = 0; signal != SIGINT && signal != SIGTERM;) {
    sigwait(&signals, &signal);
    if (signal == SIGUSR1) {
      pty.Unplug();
      if (batch) batch->pulled = true;
      std::cout << "unplugged" << std::endl;
    } else if (signal == SIGUSR2) {
      PlugIn(pty, batch);
    }
  }
}

int Run(Options options) {
  sim::SimDevice device = MakeDevice(options);
  if (!LoadReplay(options, device) || !LoadSettings(options, device)) return 2;
  std::optional<Batch> batch = StartBatch(options, device);
  const sigset_t signals = BlockControlSignals();
  sim::PtyDevice pty(std::move(device), PtyOptionsFor(options));
  if (!options.settings_out.empty()) SaveSettingsOnStore(pty, options.settings_out);
  if (std::error_code ec = pty.Start()) {
    std::cerr << "quorvane-devsim: cannot serve a pty: " << ec.message() << "\n";
    return 1;
  }
  ReportServing(pty, options, batch);
  ServeUntilStopped(signals, pty, batch);
  pty.Stop();
  if (!options.settings_out.empty()) {
    pty.With([&](sim::SimDevice& d) { SaveSettings(options.settings_out, d.Model().settings); });
  }
  return 0;
}

}  // namespace
}  // namespace qv::devsim

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  qv::devsim::Options options;
  std::string error;
  if (!qv::devsim::ParseOptions(args, options, error)) {
    std::cerr << "quorvane-devsim: " << error << "\n"
              << "Try 'quorvane-devsim --help'.\n";
    return 2;
  }
  if (options.help) {
    std::cout << qv::devsim::Usage();
    return 0;
  }
  return qv::devsim::Run(std::move(options));
}
