// The port of a production line's fixture: the device found, held from its look through its job
// until it has gone, and named for the journal.

#include "apps/cli/line_port.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>

#include "link/KV_RS232.h"
#include "link/device_commands.h"
#include "listed_registry.h"
#include "platform/message_pump.h"
#include "sim/in_process_device.h"
#include "support/recording_messages.h"

#ifndef _WIN32
#include "shell/temp_dir.h"
#endif

namespace qv::cli {
namespace {

// Two fixtures on one machine, each with its device: COM2 and COM5.
struct Station {
  platform::fake::VirtualClock clock;
  platform::fake::FakeSerialPlatform ports{clock};
  sim::SimDevice first, second;
  sim::InProcessPeer first_peer{first, ports.AddPort(2)};
  sim::InProcessPeer second_peer{second, ports.AddPort(5)};

  std::ostringstream out, err;
  std::istringstream in;
  std::atomic<bool> interrupted{false};
  Environment env{out, err, in, false, false, clock, interrupted, {}, {}, {}};
  Options options;

  // --auto's target: the station's ports and the device's two USB entries.
  Target Auto() {
    Target target;
    target.platform = std::shared_ptr<platform::SerialPlatform>(&ports, [](auto*) {});
    auto registry = std::make_unique<ListedRegistry>();
    registry->entries = {{"1-1:1.0", "Holtek USB-UART (COM2)"},
                         {"1-2:1.0", "Holtek USB-UART (COM5)"}};
    target.registry = std::move(registry);
    return target;
  }
};

// Two --auto lines on one station: each takes a device whose port no other holds, and a device
// served stays its line's until it has been taken out, however often the other line searches.
TEST(LinePort, TwoAutomaticLinesNeverTakeOneDevice) {
  for (bool posix : {false, true}) {
    SCOPED_TRACE(posix ? "a held port is there, its open fails (POSIX)"
                       : "a held port is not there (Windows)");
    Station s;
    s.ports.held_ports_present = posix;
    LinePort one(s.Auto(), s.options, s.env);
    LinePort two(s.Auto(), s.options, s.env);
    ASSERT_TRUE(one.Look());
    EXPECT_EQ(one.Kept(), 2);
    ASSERT_TRUE(two.Look());
    EXPECT_EQ(two.Kept(), 5) << "the port line one keeps is passed over";
    EXPECT_EQ(one.Described().number, 2);
    EXPECT_EQ(one.Described().instance, "1-1:1.0");

    // Line one's job opens the port it holds.
    {
      test::RecordingMessages messages;
      platform::NullMessagePump pump;
      TKV_RS link(one.Ports(), messages, s.clock, pump);
      link.OpenPort(one.Number());
      ASSERT_TRUE(link.PortOpen);
      EXPECT_EQ(device::Identify(link).version, 0x0405);
    }
    EXPECT_TRUE(s.ports.Line(2)->is_open) << "kept after the job";

    s.second_peer.Unplug();
    EXPECT_FALSE(two.Look()) << "line two's device is gone";
    EXPECT_EQ(two.Kept(), 0);
    EXPECT_FALSE(two.Look()) << "line one's device, served and waiting to be taken out, is not "
                                "line two's next";
    EXPECT_TRUE(one.Look());

    s.first_peer.Unplug();
    EXPECT_FALSE(one.Look());
    EXPECT_FALSE(s.ports.Line(2)->is_open) << "let go once gone";
    s.first_peer.Replug();
    EXPECT_TRUE(two.Look()) << "a new device, free for any line";
    EXPECT_EQ(two.Kept(), 2);

    for (sim::SimDevice* device : {&s.first, &s.second}) {
      EXPECT_EQ(device->Model().Commands(),
                std::vector<uint8_t>(device->Model().Log().size(), device::kIdentify))
          << "only Identify is sent";
    }
  }
}

#ifndef _WIN32
// --device names a path that may be a socket's link; the journal names the tty it leads to, the
// port table's COMn for it with its USB entry, and the socket.
TEST(DescribeDevicePath, NamesTheDeviceTheLinkLeadsToAndItsSocket) {
  test::TempDir dir;
  const std::string tty = (dir / "ttyACM7").string();
  std::ofstream(tty) << "";
  std::filesystem::create_directory(dir / "by-path");
  const std::string link = (dir / "by-path" / "pci-0000:00:14.0-usb-0:2:1.0").string();
  std::filesystem::create_symlink(tty, link);
  const std::string tty_path = std::filesystem::canonical(tty).string();

  platform::PortTable table = platform::PortTable::PosixDefault();
  table.SetPath(40, tty_path);
  ListedRegistry registry;
  registry.entries = {{"1-2:1.0", "Holtek USB-UART (COM40)"}};
  registry.details["1-2:1.0"] = {"COM40", "HT0042", ""};

  PortRow row = DescribeDevicePath(link, table, &registry);
  EXPECT_EQ(row.number, 40);
  EXPECT_EQ(row.path, tty_path);
  EXPECT_EQ(row.instance, "1-2:1.0");
  EXPECT_EQ(row.serial_number, "HT0042");
  EXPECT_EQ(row.socket, link) << "the link given stands for the socket";

  registry.details["1-2:1.0"].socket = "/dev/serial/by-path/x";
  EXPECT_EQ(DescribeDevicePath(link, table, &registry).socket, "/dev/serial/by-path/x")
      << "the system's own name of the socket wins";

  row = DescribeDevicePath(tty_path, platform::PortTable::PosixDefault(), &registry);
  EXPECT_EQ(row.number, 0) << "no COMn names it";
  EXPECT_EQ(row.path, tty_path);
  EXPECT_EQ(row.socket, "") << "a path that is no link names no socket";
}
#endif

}  // namespace
}  // namespace qv::cli
