// A line's device search on real pseudo-terminals: the open that another program's lock refuses
// is told apart as "held elsewhere" and passed over, as the fake platform's tests assume.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "shell/ports_listing.h"
#include "listed_registry.h"
#include "platform/clock.h"
#include "platform/table_serial_platform.h"
#include "sim/pty_device.h"

namespace qv::cli {
namespace {

TEST(HeldPortsOnAPty, ALinesSearchPassesOverThePortAnotherProgramHolds) {
  sim::PtyDevice first;
  sim::PtyDevice second;
  ASSERT_FALSE(first.Start());
  ASSERT_FALSE(second.Start());
  platform::PortTable table;
  table.SetPath(3, first.SlavePath());
  table.SetPath(5, second.SlavePath());
  platform::TableSerialPlatform serial(table);
  ListedRegistry registry;
  registry.entries = {{"a", "Holtek (COM3)"}, {"b", "Holtek (COM5)"}};
  platform::Clock& clock = platform::SystemClock();

  // Another program holds COM3 as this tool does: open, with the lock taken.
  int other = ::open(first.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(SearchAsAutoWould(serial, registry, clock).number, 3) << "--auto stops at it";
  EXPECT_EQ(SearchAsAutoWould(serial, registry, clock, HeldPorts::kPassOver).number, 5);
  ::close(other);
  EXPECT_EQ(SearchAsAutoWould(serial, registry, clock, HeldPorts::kPassOver).number, 3)
      << "let go, it is the first again";
}

}  // namespace
}  // namespace qv::cli
