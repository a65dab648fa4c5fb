// The CLI's commands run in this process, on the system's own serial ports (pseudo-terminals).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "apps/cli/commands.h"
#include "listed_registry.h"
#include "platform/clock.h"
#include "platform/posix/unique_fd.h"
#include "shell/temp_dir.h"
#include "sim/pty_device.h"

namespace qv::cli {
namespace {

// A port that is there but held by another program: the automatic search finds it, its open
// fails, and the command ends at once with the port and the system's reason, sending nothing.
TEST(RunCommand, AutomaticSearchNamesThePortItCannotOpenAndWhy) {
  platform::UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(master && ::grantpt(master.Get()) == 0 && ::unlockpt(master.Get()) == 0);
  const std::string slave = ::ptsname(master.Get());
  platform::UniqueFd other(::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(other);
  ASSERT_EQ(::flock(other.Get(), LOCK_EX | LOCK_NB), 0);

  test::TempDir dir;
  test::WriteBytes(dir / "quorvane.ini", "[Ports]\r\nCOM3=" + slave + "\r\n");
  std::ostringstream out, err;
  std::istringstream in;
  std::atomic<bool> interrupted{false};
  Environment env{out,
                  err,
                  in,
                  false,
                  false,
                  platform::SystemClock(),
                  interrupted,
                  dir / "quorvane.ini",
                  [] {
                    auto registry = std::make_unique<ListedRegistry>();
                    registry->entries = {{"1-2:1.0", "Holtek USB (COM3)"}};
                    return registry;
                  },
                  {}};
  Options options;
  options.command = Command::kIdentify;
  options.connect_timeout_ms = 1000;  // a wait for the device would end the test in a second

  EXPECT_EQ(RunCommand(options, env), kExitFailed);
  EXPECT_EQ(err.str(), "quorvane-cli: cannot open COM3 (" + slave +
                           "): " + std::generic_category().message(EWOULDBLOCK) +
                           "; another program holds the port (a terminal program, ModemManager, "
                           "a second copy of this tool); close it and try again\n");
  EXPECT_EQ(out.str(), "");
  pollfd p{master.Get(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0) << "a request reached the device";
}

// One production line at a fixture, run in this process: `line identify --auto --count 1` with a
// journal of its own, the two devices of the station listed as the system would list them.
class LineAtFixture {
 public:
  LineAtFixture(const std::filesystem::path& dir, const std::string& name) : dir_(dir) {
    options_.command = Command::kLine;
    options_.line_command = Command::kIdentify;
    options_.count = 1;
    options_.journal_file = (dir / (name + ".jsonl")).string();
    journal_ = options_.journal_file;
  }
  void Start() {
    ended_ = std::async(std::launch::async, [this] { return RunCommand(options_, env_); });
  }
  // Whether the journal holds the device's record.
  bool Served() const {
    std::ifstream in(journal_);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    return text.find("\"record\":\"device\"") != std::string::npos;
  }
  bool Ended() { return ended_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  int Status() { return ended_.get(); }
  std::string Journal() const {
    std::ifstream in(journal_);
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  std::filesystem::path dir_;
  std::filesystem::path journal_;
  std::ostringstream out_, err_;
  std::istringstream in_;
  std::atomic<bool> interrupted_{false};
  Environment env_{
      out_,
      err_,
      in_,
      false,
      false,
      platform::SystemClock(),
      interrupted_,
      dir_ / "quorvane.ini",
      [] {
        auto registry = std::make_unique<ListedRegistry>();
        registry->entries = {{"1-1:1.0", "Holtek USB (COM2)"}, {"1-2:1.0", "Holtek USB (COM5)"}};
        return registry;
      },
      {}};
  Options options_;
  std::future<int> ended_;
};

bool Within(std::chrono::seconds limit, const std::function<bool()>& condition) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Two automatic lines with --count 1 on one station, the second started once the first has
// served its device: a line that has reached its count keeps its device until it is taken out,
// so the second line serves the other device, never the one still in the first's fixture.
TEST(RunCommand, ALineKeepsItsLastDeviceUntilItIsTakenOut) {
  test::TempDir dir;
  sim::PtyDevice first, second;
  ASSERT_FALSE(first.Start());
  ASSERT_FALSE(second.Start());
  test::WriteBytes(dir / "quorvane.ini", "[Ports]\r\nCOM2=" + first.SlavePath() +
                                             "\r\nCOM5=" + second.SlavePath() + "\r\n");
  LineAtFixture one(dir.path, "one"), two(dir.path, "two");
  one.Start();
  ASSERT_TRUE(Within(std::chrono::seconds(10), [&] { return one.Served(); }));
  two.Start();
  ASSERT_TRUE(Within(std::chrono::seconds(10), [&] { return two.Served(); }));
  EXPECT_NE(two.Journal().find("\"port\":\"COM5\""), std::string::npos)
      << "the second line served the second device\n"
      << two.Journal();
  EXPECT_FALSE(one.Ended()) << "the first line let go of a device still in its fixture";

  first.Unplug();
  ASSERT_TRUE(Within(std::chrono::seconds(10), [&] { return one.Ended(); }));
  EXPECT_EQ(one.Status(), kExitOk);
  EXPECT_FALSE(two.Ended());
  second.Unplug();
  ASSERT_TRUE(Within(std::chrono::seconds(10), [&] { return two.Ended(); }));
  EXPECT_EQ(two.Status(), kExitOk);
}

}  // namespace
}  // namespace qv::cli
