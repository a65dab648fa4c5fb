// --device with the name of a USB socket: a link that comes and goes with the device plugged into
// the socket (on Linux /dev/serial/by-path/...), modelled by the simulator's --link.

#include <signal.h>

#include <chrono>
#include <thread>

#include "cli_fixture.h"

namespace qv::cli {
namespace {

// Waits up to two seconds for the link to be there or gone; whether it is as wanted.
bool LinkBecomes(const fs::path& link, bool there) {
  for (int i = 0; i < 200; ++i) {
    if (fs::exists(fs::symlink_status(link)) == there) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(CliEndToEnd, ASocketsNameReachesWhateverDeviceIsPluggedIntoIt) {
  fs::create_directories(dir_ / "by-path");
  const std::string socket = (dir_ / "by-path" / "pci-0000:00:14.0-usb-0:2:1.0").string();
  StartDevice({"--link", socket});
  const std::vector<std::string> identify = {"--device", socket, "--connect-timeout", "5",
                                             "identify"};
  ChildResult r = Cli(identify);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "type=0x21 version=0x0405\n");

  // Pulled: the socket's link is gone, and the command says that nothing is plugged in there.
  ASSERT_TRUE(device_.Signal(SIGUSR1));
  ASSERT_TRUE(LinkBecomes(socket, false));
  r = Cli(identify);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "quorvane-cli: cannot open the device " + socket +
                       ": No such file or directory; no device is plugged in there now (a "
                       "device's port, and its socket's link in /dev/serial/by-path, come and go "
                       "with it); quorvane-cli ports lists the ports and sockets there are\n");
  EXPECT_LT(r.wall_ms, 2000) << "no connection wait for a socket with nothing in it";

  // Plugged back in, on a new pty: the same name reaches it.
  ASSERT_TRUE(device_.Signal(SIGUSR2));
  ASSERT_TRUE(LinkBecomes(socket, true));
  r = Cli(identify);
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

}  // namespace
}  // namespace qv::cli
