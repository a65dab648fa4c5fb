// The look at the device that the waits take from the shell's discovery.

#include "shell/device_look.h"

#include <gtest/gtest.h>

#include "listed_registry.h"
#include "sim/in_process_device.h"

namespace qv::cli {
namespace {

TEST(DeviceAnswers, FindsThePortAsTheJobWouldAndOnlyAsksWhoItIs) {
  sim::InProcessDevice dev(5);
  ListedRegistry registry;
  registry.entries = {{"a", "Holtek USB-UART (COM5)"}};
  // Port 5 is opened directly; with port 0, the registry's friendly name "(COM5)" leads the search
  // to the same port.
  EXPECT_TRUE(DeviceAnswers(dev.Platform(), nullptr, 5, dev.clock, nullptr)) << "--port 5";
  EXPECT_TRUE(DeviceAnswers(dev.Platform(), &registry, 0, dev.clock, nullptr)) << "--auto";
  registry.entries = {};
  EXPECT_FALSE(DeviceAnswers(dev.Platform(), &registry, 0, dev.clock, nullptr))
      << "no USB entry of the device";
  // A name with no port number after COM gives the search nothing to open.
  registry.entries = {{"a", "Holtek USB-UART (COMx)"}};
  EXPECT_FALSE(DeviceAnswers(dev.Platform(), &registry, 0, dev.clock, nullptr))
      << "a friendly name the search cannot read";
  dev.Peer().Unplug();
  EXPECT_FALSE(DeviceAnswers(dev.Platform(), nullptr, 5, dev.clock, nullptr)) << "port gone";
  dev.Peer().Replug();
  dev.device.Plan().Add(sim::FaultRule(sim::FaultKind::kSilent));
  EXPECT_FALSE(DeviceAnswers(dev.Platform(), nullptr, 5, dev.clock, nullptr)) << "silent";
  // Each logged request carries command byte 1, and there is one per entry in the model's log.
  EXPECT_EQ(dev.Model().Commands(), std::vector<uint8_t>(dev.Model().Log().size(), 1))
      << "every look sends Identify and nothing else";
  EXPECT_FALSE(dev.Line().is_open) << "each look closes the port again";
}

}  // namespace
}  // namespace qv::cli
