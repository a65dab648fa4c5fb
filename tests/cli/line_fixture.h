// The production line as an operator runs it, for the end-to-end tests: quorvane-cli line against
// simulated devices whose cables are pulled and plugged in by signals, a batch of units taking
// turns in one fixture, each fixture's socket a link that goes away on a pull and comes back on a
// plug; and the journal it writes, parsed.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "cli_fixture.h"
#include "jobs/device_waits.h"
#include "jobs/job_texts.h"
#include "sim/device_model.h"
#include "sim/unit_batch.h"

namespace qv::cli {

using nlohmann::json;
using Settings = sim::DeviceModel::Settings;

inline constexpr const char* kStatus = "quorvane-cli: device ";

inline size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

// Waits (up to 20 s) until the condition holds.
inline bool Eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 1000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Every line of a journal, each parsed; a line that does not parse fails the test.
inline std::vector<json> JournalOf(const fs::path& path) {
  std::ifstream in(path);
  std::vector<json> records;
  for (std::string line; std::getline(in, line);) {
    json record = json::parse(line, nullptr, false);
    EXPECT_TRUE(record.is_object()) << "a torn or broken line: " << line;
    records.push_back(record);
  }
  return records;
}

inline std::vector<json> Devices(const std::vector<json>& journal) {
  std::vector<json> devices;
  for (const json& r : journal) {
    if (r.value("record", "") == "device") devices.push_back(r);
  }
  return devices;
}

// Unit k's settings file as a backup reads it: blocks 1 to 127.
inline std::vector<uint8_t> UnitBlocks(const Settings& base, uint32_t unit) {
  Settings s = sim::UnitSettings(base, unit);
  return {s.begin() + sim::DeviceModel::kBlockBytes, s.end()};
}

class LineEndToEnd : public CliEndToEnd {
 protected:
  void TearDown() override {
    for (auto& [name, process] : lines_)
      process.Stop();
    second_.Stop();
    CliEndToEnd::TearDown();
  }

  // The link that stands for a fixture's USB socket.
  std::string Socket(int n) const {
    return (dir_ / "by-path" / ("pci-0000:00:14.0-usb-0:" + std::to_string(n) + ":1.0")).string();
  }
  // A batch of units in fixture n's socket; more simulator options after them.
  void StartBatch(test::BackgroundProcess& sim, int socket, int units,
                  std::vector<std::string> more = {}) {
    fs::create_directories(dir_ / "by-path");
    std::vector<std::string> args = {kDevsim,        "--log",   "--link",
                                     Socket(socket), "--units", std::to_string(units)};
    args.insert(args.end(), more.begin(), more.end());
    // Fresh files, so that what is read is this run's.
    const std::string out = (dir_ / ("devsim" + std::to_string(socket) + ".out")).string();
    fs::remove(out);
    ASSERT_TRUE(sim.Start(args, out, (dir_ / "devsim.log").string()));
    ASSERT_TRUE(test::FirstLineOf(out, 5000).starts_with("pty: "));
  }
  // A line in the background, bound to a fixture's socket; its stderr is kept under its name.
  void StartLine(const std::string& name, int socket, std::vector<std::string> args) {
    std::vector<std::string> argv = {OwnCopy().args[0], "--device", Socket(socket),
                                     "--connect-timeout", "5"};
    argv.insert(argv.end(), args.begin(), args.end());
    fs::remove(dir_ / (name + ".out"));
    fs::remove(dir_ / (name + ".err"));
    ASSERT_TRUE(lines_[name].Start(argv, (dir_ / (name + ".out")).string(),
                                   (dir_ / (name + ".err")).string(), dir_.string()));
  }
  std::string Err(const std::string& name) const {
    std::ifstream in(dir_ / (name + ".err"));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The operator at a fixture: once the line has shown device k's result (or, in a hurry, its
  // countdown after an upload), takes it out, and once the line waits for the next, plugs the
  // next unit in; until `devices` have had their turn (the last one too) or the line has ended.
  void Operate(const std::string& name, test::BackgroundProcess& sim, int devices) {
    test::BackgroundProcess& line = lines_[name];
    const std::string countdown = ResetStageText(10);
    for (int k = 1; k <= devices; ++k) {
      const size_t countdowns = CountOf(Err(name), countdown);
      ASSERT_TRUE(Eventually([&] {
        return !line.Running() || CountOf(Err(name), kStatus) >= size_t(k) ||
               CountOf(Err(name), countdown) > countdowns;
      }));
      if (!line.Running()) return;
      ASSERT_TRUE(sim.Signal(SIGUSR1));
      if (k == devices) return;
      ASSERT_TRUE(Eventually([&] {
        return !line.Running() || CountOf(Err(name), texts::kLineConnect) >= size_t(k) + 1;
      })) << Err(name);
      if (!line.Running()) return;
      ASSERT_TRUE(sim.Signal(SIGUSR2));
    }
  }
  int EndOf(const std::string& name) { return lines_[name].Wait(30000); }

  std::map<std::string, test::BackgroundProcess> lines_;
  test::BackgroundProcess second_;
};

}  // namespace qv::cli
