// quorvane-devsim: its command line, and the program itself run as a child process.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/exception.h"
#include "devsim_options.h"
#include "link/KV_RS232.h"
#include "link/device_commands.h"
#include "platform/clock.h"
#include "platform/table_serial_platform.h"
#include "settings_image.h"
#include "sim/unit_batch.h"
#include "support/recording_messages.h"

// The child inherits the test's own environment through this, passed as the last argument of
// posix_spawn.
extern char** environ;

namespace qv::devsim {
namespace {

// Both the "--opt value" and "--opt=value" forms are accepted, and --fault may repeat. The silent
// and busy faults become two entries of plan.rules, while the status fault goes to
// plan.program_statuses instead, hence the sizes 2 and 1. The hex --type is read as a number.
TEST(DevsimOptions, ParsesEveryOption) {
  Options o;
  std::string error;
  ASSERT_TRUE(ParseOptions(
      {"--link", "/tmp/x", "--type=0x22", "--version", "1030", "--settings", "in.img",
       "--settings-out=out.img", "--baud", "9600", "--program-ms", "5", "--fault",
       "silent:from=3,count=2,cmd=10", "--fault=busy:from=9", "--fault", "status:flags=1", "--log"},
      o, error))
      << error;
  EXPECT_EQ(o.link_path, "/tmp/x");
  EXPECT_EQ(o.type, 0x22);
  EXPECT_EQ(o.version, 1030);
  EXPECT_EQ(o.settings_in, "in.img");
  EXPECT_EQ(o.settings_out, "out.img");
  EXPECT_EQ(o.baud, 9600u);
  EXPECT_EQ(o.program_ms, 5u);
  ASSERT_EQ(o.plan.rules.size(), 2u);
  EXPECT_EQ(sim::FaultPlan::Describe(o.plan.rules[0]), "silent:from=3,count=2,cmd=10");
  EXPECT_EQ(o.plan.program_statuses.size(), 1u);
  EXPECT_TRUE(o.log);
  EXPECT_FALSE(o.help);

  Options batch;
  // Each --unit-fault is keyed by the unit number before its colon. Both faults name unit 3, so
  // unit_plans holds one plan carrying one rule and one program status.
  ASSERT_TRUE(ParseOptions(
      {"--units", "5", "--unit-fault", "3:status:flags=0,code=1", "--unit-fault=3:silent:from=2"},
      batch, error))
      << error;
  EXPECT_EQ(batch.units, 5u);
  ASSERT_EQ(batch.unit_plans.size(), 1u);
  EXPECT_EQ(batch.unit_plans[3].rules.size(), 1u);
  EXPECT_EQ(batch.unit_plans[3].program_statuses.size(), 1u);

  Options replay;
  ASSERT_TRUE(ParseOptions({"--replay", "field.trace", "--replay-timing"}, replay, error)) << error;
  EXPECT_EQ(replay.replay_path, "field.trace");
  EXPECT_TRUE(replay.replay_timing);
}

TEST(DevsimOptions, RefusesBadCommandLines) {
  // Every entry must be refused with a non-empty error. Among them are the values 256 and 0x10000,
  // one above 255 and 0xFFFF, a negative baud, an exponent in place of digits, and empty "="
  // values.
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"},
      {"--type"},
      {"--type", "256"},
      {"--version", "0x10000"},
      {"--version", "x"},
      {"--baud", "-1"},
      {"--fault", "odd"},
      {"--link="},
      {"--log=yes"},
      {"stray"},
      {"--program-ms", "1e3"},
      // A replay answers as the trace did: no fault rules beside it, no timing without it.
      {"--replay", "t.trace", "--fault", "busy"},
      {"--replay-timing"},
      {"--replay="},
      // A batch counts its units from 1; a unit's fault needs a batch that holds the unit.
      {"--units", "0"},
      {"--units", "65536"},
      {"--unit-fault", "1:busy"},
      {"--units", "2", "--unit-fault", "3:busy"},
      {"--units", "2", "--unit-fault", "0:busy"},
      {"--units", "2", "--unit-fault", "busy"},
      {"--units", "2", "--unit-fault", "2:odd"},
      {"--units", "2", "--replay", "t.trace"},
  };
  for (const auto& args : bad) {
    // Each failure is labelled with the first one or two arguments, so the failing entry can be
    // found in the list.
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    Options o;
    std::string error;
    EXPECT_FALSE(ParseOptions(args, o, error));
    EXPECT_FALSE(error.empty());
  }
}

// The simulator as a child process with its stdout on a pipe.
class Devsim {
 public:
  // The binary path is prepended as argv[0]. The argv pointers point into args' own strings, which
  // stay alive until the constructor returns. If pipe fails, pid_ stays -1 and stdout_ stays null,
  // so Line returns empty strings.
  explicit Devsim(std::vector<std::string> args) {
    args.insert(args.begin(), QV_DEVSIM_PATH);
    std::vector<char*> argv;
    for (std::string& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end, and the child drops the read end it would
    // otherwise inherit.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // posix_spawn reports failure through its return value, so pid_ is reset to mark that no child
    // exists.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    stdout_ = ::fdopen(out[0], "r");
  }
  // A child still running is stopped here, so no simulator outlives its test.
  ~Devsim() {
    if (pid_ > 0) Stop();
    if (stdout_) std::fclose(stdout_);
  }
  // The next line the simulator printed, without its newline.
  std::string Line() {
    char buf[256];
    // fgets takes at most 255 characters, so a longer line would come back split across calls. End
    // of file, or a missing stream, gives an empty string.
    if (!stdout_ || !std::fgets(buf, sizeof buf, stdout_)) return {};
    std::string s(buf);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  void Signal(int signal) { ::kill(pid_, signal); }
  // Sends SIGTERM and returns the exit status.
  int Stop() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // Only a normal exit yields its code. A child killed by the signal gives -1, so a result of 0
    // shows the simulator handled SIGTERM and exited on its own.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  // -1 means there is no child to stop or wait for.
  pid_t pid_ = -1;
  FILE* stdout_ = nullptr;
};

TEST(Devsim, ServesTheToolAndLeavesItsSettingsAtExit) {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qv-devsim-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string link = (dir / "device").string();
  std::string in = (dir / "in.img").string();
  std::string out = (dir / "out.img").string();
  sim::DeviceModel::Settings image{};
  for (size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<uint8_t>(i ^ 0x5A);
  std::string error;
  ASSERT_TRUE(WriteSettingsImage(in, image, error)) << error;

  Devsim devsim({"--link", link, "--version", "0x0301", "--settings", in, "--settings-out", out,
                 "--fault", "busy:from=1,count=1"});
  std::string first = devsim.Line();
  ASSERT_EQ(first.rfind("pty: /dev/pts/", 0), 0u) << first;
  // substr(5) drops the five characters "pty: ", leaving the pty path that the link symlink must
  // name.
  EXPECT_EQ(std::filesystem::read_symlink(link).string(), first.substr(5));

  {
    platform::TableSerialPlatform platform(platform::PortTable::SinglePath(link));
    test::RecordingMessages messages;
    platform::NullMessagePump pump;
    TKV_RS tool(platform, messages, platform::SystemClock(), pump);
    tool.SetActive(true);
    // The first attempt is answered busy, the second gets through.
    EXPECT_EQ(device::Identify(tool).version, 0x0301);
    uint8_t block[32];
    // With 32-byte blocks, block 2 starts at byte 2 * 32 = 64.
    device::ReadBlock(tool, 2, block, sizeof block, device::timeout::kReadBlock);
    EXPECT_EQ(block[0], image[64]);
    const uint8_t data[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    // Begin, write and store, in that order, put 4 bytes at settings offset 100. The chunk's
    // offset 0 is counted from the area's start.
    device::BeginArea(tool, 100, 4, device::timeout::kRestoreArea);
    device::WriteChunk(tool, 0, data, 4, device::timeout::kRestoreArea);
    device::StoreArea(tool, 100, 4, device::timeout::kRestoreArea);
  }
  // Saved after the StoreArea already, before the simulator ends.
  sim::DeviceModel::Settings saved{};
  ASSERT_TRUE(ReadSettingsImage(out, saved, error)) << error;
  EXPECT_EQ(saved[100], 0xDE);
  EXPECT_EQ(saved[103], 0xEF);
  // Byte 104 lies just past the 4-byte area and keeps the image's value.
  EXPECT_EQ(saved[104], image[104]);

  EXPECT_EQ(devsim.Stop(), 0);
  // A clean exit also removes the symlink.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
  ASSERT_TRUE(ReadSettingsImage(out, saved, error)) << error;
  EXPECT_EQ(saved[100], 0xDE);
  std::filesystem::remove_all(dir);
}

// Block 4 of the device behind the link, read as the tool reads it.
std::vector<uint8_t> ReadBlock4(const std::string& link) {
  // Each call builds a fresh tool that opens the port by the link path, so after a replug it
  // reaches the new pty.
  platform::TableSerialPlatform platform(platform::PortTable::SinglePath(link));
  test::RecordingMessages messages;
  platform::NullMessagePump pump;
  TKV_RS tool(platform, messages, platform::SystemClock(), pump);
  tool.SetActive(true);
  std::vector<uint8_t> block(32);
  device::ReadBlock(tool, 4, block.data(), block.size(), device::timeout::kReadBlock);
  return block;
}

std::vector<uint8_t> Block4(const sim::DeviceModel::Settings& s) {
  // Block 4 covers bytes 4 * 32 = 128 up to 159.
  return {s.begin() + 128, s.begin() + 160};
}

// SIGUSR1 pulls the current unit and SIGUSR2 plugs in the next. Each unit is announced with its
// number and a serial one higher than the last. Once the batch is used up, a plug-in only prints
// "units: none left".
TEST(Devsim, PlaysABatchOfUnitsOnePerPlugInAfterAPull) {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qv-devsim-batch-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string link = (dir / "device").string();
  Devsim devsim({"--link", link, "--units", "2"});
  ASSERT_EQ(devsim.Line().rfind("pty: /dev/pts/", 0), 0u);
  EXPECT_EQ(devsim.Line(), "link: " + link);
  EXPECT_EQ(devsim.Line(), "unit: 1 QV-HT32 SN004512");
  const auto defaults = sim::DeviceModel::DefaultSettings();
  // UnitSettings derives each unit's image from the defaults, so block 4 shows which unit answers.
  EXPECT_EQ(ReadBlock4(link), Block4(sim::UnitSettings(defaults, 1)));

  devsim.Signal(SIGUSR1);
  EXPECT_EQ(devsim.Line(), "unplugged");
  devsim.Signal(SIGUSR2);
  EXPECT_EQ(devsim.Line(), "unit: 2 QV-HT32 SN004513");
  // A replug creates a new pty, announced after the unit line.
  EXPECT_EQ(devsim.Line().rfind("pty: /dev/pts/", 0), 0u);
  EXPECT_EQ(ReadBlock4(link), Block4(sim::UnitSettings(defaults, 2)));

  devsim.Signal(SIGUSR1);
  EXPECT_EQ(devsim.Line(), "unplugged");
  devsim.Signal(SIGUSR2);
  EXPECT_EQ(devsim.Line(), "units: none left");
  // The pull is carried out by the device's thread; give it a moment under a loaded machine.
  for (int i = 0; i < 200 && std::filesystem::exists(std::filesystem::symlink_status(link)); ++i)
    ::usleep(10000);
  // After the last pull the link must stay gone, since no unit is left to plug in.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)))
      << "the fixture stays empty";
  EXPECT_EQ(devsim.Stop(), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qv::devsim
