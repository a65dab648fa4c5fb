/*
 * Checks how a batch of simulated units is made: UnitSettings turns a base settings image and a
 * unit number into that unit's settings, and UnitBatch plugs one unit after another into a single
 * SimDevice. Each PlugNext gives the device's model that unit's settings and clears its program
 * memory, upload state and request count, while the version and the on_store hook stay. A fault
 * plan shared by every unit and one per unit number both apply, counted from each unit's own first
 * request. Request and Ask send a frame through Respond and read back the reply's command byte.
 */
#include "sim/unit_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "link/protocol.h"
#include "support/link_fixture.h"

namespace qv::sim {
namespace {

using Settings = DeviceModel::Settings;

std::string SerialIn(const Settings& s) {
  // The serial text is the first kSerialBytes bytes of the image, read as characters.
  return std::string(s.begin(), s.begin() + DeviceModel::kSerialBytes);
}

// The blocks a backup reads: 1 to 127.
bool SameBackup(const Settings& a, const Settings& b) {
  // Block 0 is skipped, so two units count as the same backup only when every byte from
  // kBlockBytes to the end matches.
  return std::equal(a.begin() + DeviceModel::kBlockBytes, a.end(),
                    b.begin() + DeviceModel::kBlockBytes);
}

TEST(UnitSettings, EachUnitHasItsOwnSerialTextAndBackup) {
  const Settings base = DeviceModel::DefaultSettings();
  EXPECT_EQ(UnitSettings(base, 1), base) << "unit 1 is the default device";

  // Units that share the low byte of their number, or the high one, and the last of a batch.
  const std::vector<uint32_t> units = {1, 2, 3, 257, 258, 513, 65535};
  // The serial number is 4511 plus the unit: unit 257 gives SN004768 and 65535 gives SN070046;
  // units 1, 257 and 513 share a low byte, 257 and 258 a high byte.
  const std::vector<std::string> serials = {
      "QV-HT32 SN004512", "QV-HT32 SN004513", "QV-HT32 SN004514", "QV-HT32 SN004768",
      "QV-HT32 SN004769", "QV-HT32 SN005024", "QV-HT32 SN070046"};
  std::vector<Settings> made;
  for (size_t i = 0; i < units.size(); ++i) {
    SCOPED_TRACE(units[i]);
    Settings s = UnitSettings(base, units[i]);
    EXPECT_EQ(SerialIn(s), serials[i]);
    EXPECT_EQ(UnitSerialText(units[i]), serials[i]);
    // The head record and the FAT's blocks stay, so the unit's backup restores.
    EXPECT_TRUE(std::equal(base.begin() + 16, base.begin() + 128, s.begin() + 16));
    // Each unit is compared with every earlier one, so all seven backups differ pairwise.
    for (const Settings& other : made)
      EXPECT_FALSE(SameBackup(s, other));
    made.push_back(s);
  }
}

TEST(UnitSettings, AnImageGivenToTheSimulatorIsTheBase) {
  Settings base{};
  // The i ^ 0x5A pattern lets the checks below show that the given image, not the default one, is
  // the base.
  for (size_t i = 0; i < base.size(); ++i)
    base[i] = static_cast<uint8_t>(i ^ 0x5A);
  Settings first = UnitSettings(base, 1);
  // Even unit 1 gets its serial written over the given image's first bytes.
  EXPECT_EQ(SerialIn(first), "QV-HT32 SN004512");
  EXPECT_TRUE(std::equal(base.begin() + 16, base.end(), first.begin() + 16));
  EXPECT_FALSE(SameBackup(UnitSettings(base, 2), first));
}

std::vector<uint8_t> Request(uint8_t command, const std::vector<uint8_t>& payload = {}) {
  // The address, the two bytes 01 00 and the command, then the payload; MakeFrame builds the frame
  // from this body.
  std::vector<uint8_t> body = {device::kAddress, 0x01, 0x00, command};
  body.insert(body.end(), payload.begin(), payload.end());
  return test::MakeFrame(body);
}

// One request to the device; its reply's command byte, 0 when it stays silent.
uint8_t Ask(SimDevice& d, uint8_t command, const std::vector<uint8_t>& payload = {}) {
  std::vector<uint8_t> frame = Request(command, payload);
  WireReply reply;
  d.Respond(frame.data(), frame.size(), reply);
  // A reply too short to hold a command byte counts as silence, 0, like no reply at all.
  return reply.bytes.size() > device::frame::kCommandAt ? reply.bytes[device::frame::kCommandAt]
                                                        : 0;
}

TEST(UnitBatch, EachPlugInIsAFreshUnitWithItsOwnFaults) {
  std::string error;
  FaultPlan every;
  // For each unit: its second request goes unanswered, once.
  ASSERT_TRUE(every.Parse("silent:from=2,count=1", error)) << error;
  std::map<uint32_t, FaultPlan> own;
  // Unit 2 alone: its first request gets the busy reply once, and a status rule with code 1 is
  // added.
  ASSERT_TRUE(own[2].Parse("busy:from=1,count=1", error)) << error;
  ASSERT_TRUE(own[2].Parse("status:flags=0,code=1", error)) << error;

  SimDevice device;
  device.Model().version = 0x0301;
  int stores = 0;
  device.Model().on_store = [&stores] { ++stores; };
  UnitBatch batch(2, DeviceModel::DefaultSettings(), every, own);
  EXPECT_EQ(batch.Current(), 0u);

  ASSERT_TRUE(batch.PlugNext(device));
  EXPECT_EQ(batch.Current(), 1u);
  EXPECT_EQ(Ask(device, device::kIdentify), device::kIdentify);
  EXPECT_EQ(Ask(device, device::kIdentify), 0) << "request 2 of the unit is silent";
  // State left on unit 1 that the next plug-in must clear.
  device.Model().program_memory[0x8000] = {};
  device.Model().upload_finished = true;

  ASSERT_TRUE(batch.PlugNext(device));
  const DeviceModel& unit2 = device.Model();
  EXPECT_EQ(unit2.version, 0x0301) << "the identity stays";
  EXPECT_EQ(unit2.settings, UnitSettings(DeviceModel::DefaultSettings(), 2));
  EXPECT_TRUE(unit2.program_memory.empty());
  EXPECT_FALSE(unit2.upload_finished);
  EXPECT_EQ(unit2.RequestCount(), 0u);
  ASSERT_TRUE(unit2.on_store) << "the hook that saves the settings stays";
  unit2.on_store();
  EXPECT_EQ(stores, 1);
  // Unit 2's own rule first, then the rule of every unit on its own request 2.
  EXPECT_EQ(Ask(device, device::kIdentify), device::kBusyCommand);
  EXPECT_EQ(Ask(device, device::kIdentify), 0);
  EXPECT_EQ(Ask(device, device::kIdentify), device::kIdentify);
  EXPECT_EQ(device.Model().program_statuses.size(), 1u) << "unit 2's ProgramPage status";

  // A batch of two has no third unit: PlugNext fails and leaves the model and Current as they
  // were.
  EXPECT_FALSE(batch.PlugNext(device)) << "a batch of two";
  EXPECT_EQ(batch.Current(), 2u);
  EXPECT_EQ(device.Model().RequestCount(), 3u) << "the last unit stays as it was";
}

}  // namespace
}  // namespace qv::sim
