// The CLI's commands run in this process, on the system's own serial ports (pseudo-terminals).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>

#include <atomic>
#include <cerrno>
#include <sstream>

#include "apps/cli/commands.h"
#include "listed_registry.h"
#include "platform/clock.h"
#include "platform/posix/unique_fd.h"
#include "shell/temp_dir.h"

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

}  // namespace
}  // namespace qv::cli
