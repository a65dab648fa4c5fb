// The CLI run as a child process against quorvane-devsim on a pseudo-terminal: the fixture that
// starts the simulated device and runs the program in a folder of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"

namespace qv::cli {

namespace fs = std::filesystem;
using test::ChildOptions;
using test::ChildResult;
using test::RunChild;

inline constexpr const char* kCli = QV_CLI_PATH;
inline constexpr const char* kDevsim = QV_DEVSIM_PATH;

inline void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A firmware image of `pages` whole pages (byte i of page p is p + i) and its trailer.
inline std::vector<uint8_t> MakeRom(size_t pages, uint8_t type, uint16_t version, uint32_t load) {
  std::vector<uint8_t> rom;
  for (size_t p = 0; p < pages; ++p) {
    for (size_t i = 0; i < 1024; ++i)
      rom.push_back(static_cast<uint8_t>(p + i));
  }
  rom.push_back(type);
  rom.push_back(static_cast<uint8_t>(version));
  rom.push_back(static_cast<uint8_t>(version >> 8));
  for (int s = 0; s < 32; s += 8)
    rom.push_back(static_cast<uint8_t>(load >> s));
  return rom;
}

class CliEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("qv-cli-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    device_.Stop();
    fs::remove_all(dir_);
  }

  // Starts quorvane-devsim with the options and takes its pty from its first line.
  void StartDevice(std::vector<std::string> options = {}) {
    device_.Stop();
    std::vector<std::string> args = {kDevsim, "--log"};
    args.insert(args.end(), options.begin(), options.end());
    // A fresh file, so the first line read is this device's and not the one before it.
    std::string out = (dir_ / "devsim.out").string();
    fs::remove(out);
    ASSERT_TRUE(device_.Start(args, out, (dir_ / "devsim.log").string()));
    std::string line = test::FirstLineOf(out, 5000);
    ASSERT_TRUE(line.starts_with("pty: ")) << line;
    pty_ = line.substr(5);
  }
  const std::string& Pty() const { return pty_; }

  // The requests the device has received so far, one log line each ("#N cmd=C payload=...").
  std::vector<std::string> Requests() const {
    std::ifstream log(dir_ / "devsim.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) {
      if (line.starts_with("#")) lines.push_back(line);
    }
    return lines;
  }
  std::vector<std::string> RequestsFor(int command) const {
    std::vector<std::string> lines;
    for (const auto& line : Requests()) {
      if (line.find(" cmd=" + std::to_string(command) + " ") != std::string::npos) {
        lines.push_back(line);
      }
    }
    return lines;
  }

  // The CLI as a program in the test's folder (bin/quorvane-cli), so that the folder of safety
  // copies beside it is the test's own; ChildOptions that run it. A second name for the built
  // program where the file system allows one, else a copy.
  ChildOptions OwnCopy() {
    fs::path copy = dir_ / "bin" / "quorvane-cli";
    if (!fs::exists(copy)) {
      fs::create_directories(copy.parent_path());
      std::error_code ec;
      fs::create_hard_link(kCli, copy, ec);
      if (ec) fs::copy_file(kCli, copy);
    }
    ChildOptions options;
    options.args = {copy.string()};
    return options;
  }
  fs::path SafetyCopies() const { return dir_ / "bin" / "safety-copies"; }

  // The CLI (the test's own, unless the options name another program), run in the test's folder.
  ChildResult Cli(std::vector<std::string> args, ChildOptions options = {}) {
    if (options.args.empty()) options.args = OwnCopy().args;
    std::vector<std::string> argv = {options.args[0]};
    argv.insert(argv.end(), args.begin(), args.end());
    options.args = argv;
    if (options.working_dir.empty()) options.working_dir = dir_.string();
    return RunChild(options);
  }
  // The CLI on the simulated device's pty.
  ChildResult OnDevice(std::vector<std::string> args, ChildOptions options = {}) {
    std::vector<std::string> all = {"--device", Pty(), "--connect-timeout", "5"};
    all.insert(all.end(), args.begin(), args.end());
    return Cli(all, std::move(options));
  }

  fs::path dir_;
  test::BackgroundProcess device_;
  std::string pty_;
};

}  // namespace qv::cli
