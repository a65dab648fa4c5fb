// A port kept open for this program across the links that open and close it, so that no other
// program can take it in between.

#include "platform/keeping_serial_platform.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_serial.h"

namespace qv::platform {
namespace {

class KeepingSerialPlatformTest : public ::testing::Test {
 protected:
  fake::VirtualClock clock;
  fake::FakeSerialPlatform ports{clock};
  fake::FakeLine& line = ports.AddPort(3);
  KeepingSerialPlatform keeping{ports};
  std::error_code ec;
};

TEST_F(KeepingSerialPlatformTest, AKeptPortStaysOpenWhileLinksOpenAndCloseIt) {
  ASSERT_TRUE(keeping.Keep(3, ec)) << ec.message();
  EXPECT_EQ(keeping.Kept(), 3);
  EXPECT_FALSE(ports.Probe(3))
      << "to the system (as Windows sees it) a port kept open is not there";
  EXPECT_TRUE(keeping.Probe(3)) << "to the links it is: this program keeps it";

  for (int round = 0; round < 2; ++round) {
    auto port = keeping.Open(3, ec);
    ASSERT_TRUE(port) << ec.message();
    const uint8_t byte = 0x55;
    EXPECT_EQ(port->Write(&byte, 1), std::error_code());
    std::error_code busy;
    EXPECT_FALSE(keeping.Open(3, busy)) << "one link at a time";
    EXPECT_EQ(busy, std::errc::device_or_resource_busy);
    port.reset();
    EXPECT_TRUE(line.is_open) << "the link's close hands the handle back";
  }
  EXPECT_EQ(line.opens, 1);
  EXPECT_EQ(line.closes, 0);
  EXPECT_EQ(line.writes.size(), 2u);

  // Another port is the system's own.
  ports.AddPort(4);
  EXPECT_TRUE(keeping.Open(4, ec));
  EXPECT_EQ(ports.Line(4)->opens, 1);

  keeping.Release();
  EXPECT_FALSE(line.is_open);
  EXPECT_EQ(keeping.Kept(), 0);
}

TEST_F(KeepingSerialPlatformTest, AHandleThatFailedIsOpenedAfreshForTheDeviceThatIsBack) {
  ASSERT_TRUE(keeping.Keep(3, ec));
  EXPECT_TRUE(keeping.KeptPortWorks());
  // The cable pulled: seen by a link's read, or by a look at the held handle without a request.
  for (bool by_a_link : {true, false}) {
    SCOPED_TRACE(by_a_link ? "a link's read" : "a look at the handle");
    line.failed = true;
    line.present = false;
    if (by_a_link) {
      auto port = keeping.Open(3, ec);
      ASSERT_TRUE(port);
      uint8_t buffer[4];
      port->Read(buffer, sizeof buffer, ec);
      EXPECT_TRUE(ec);
    }
    EXPECT_FALSE(keeping.KeptPortWorks());
    EXPECT_FALSE(keeping.Probe(3)) << "a failed handle does not keep a port there";

    line.failed = false;  // plugged back in
    line.present = true;
    auto port = keeping.Open(3, ec);
    ASSERT_TRUE(port) << ec.message();
    EXPECT_TRUE(keeping.KeptPortWorks());
  }
  EXPECT_EQ(line.opens, 3);
  EXPECT_EQ(line.closes, 2);
  auto port = keeping.Open(3, ec);
  ASSERT_TRUE(port);

  // Let go while a link has it: the link's handle works until the link closes it.
  keeping.Release();
  EXPECT_TRUE(line.is_open);
  const uint8_t byte = 0x55;
  EXPECT_EQ(port->Write(&byte, 1), std::error_code());
  port.reset();
  EXPECT_FALSE(line.is_open);
}

TEST_F(KeepingSerialPlatformTest, APortThatCannotBeOpenedIsNotKept) {
  line.held_elsewhere = true;
  EXPECT_FALSE(keeping.Keep(3, ec));
  EXPECT_TRUE(ec);
  EXPECT_EQ(keeping.Kept(), 0);
}

}  // namespace
}  // namespace qv::platform
