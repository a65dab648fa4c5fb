/*
 * Exercises the simulator's fault injection. A FaultPlan is built from text rules of the form
 * "kind:key=value,..." through Parse, or from FaultRule values through chained Add calls.
 * SimDevice applies it to each request passed to Respond, filling a WireReply with bytes,
 * delay_ms, unplug and replug_ms. Outcome and Outcomes reduce a run to one letter per request,
 * compared against the undamaged reply from test::MakeReply. Requests are numbered from 1 per
 * device, damaged ones included. Silent, busy and unplug keep a request from the model, while
 * reply damage and miswrite do not.
 */
#include "sim/fault_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/sim_device.h"
#include "support/link_fixture.h"

namespace qv::sim {
namespace {

// The first three body bytes are the same for every request here; the command and its payload
// follow, and MakeFrame wraps the whole.
std::vector<uint8_t> Request(uint8_t command, const std::vector<uint8_t>& payload = {}) {
  std::vector<uint8_t> body = {244, 0x01, 0x00, command};
  body.insert(body.end(), payload.begin(), payload.end());
  return test::MakeFrame(body);
}

const std::vector<uint8_t> kIdentify = Request(1);
// Command 10 carries a 33-byte zero payload.
const std::vector<uint8_t> kChunk = Request(10, std::vector<uint8_t>(33, 0));

// One letter for what a reply looks like next to the undamaged one: . as it should be,
// S silent, B busy, C checksum wrong, L length byte below 6, T truncated, P surplus bytes,
// D delayed, U unplugged.
char Outcome(const WireReply& r, const std::vector<uint8_t>& normal) {
  // The order matters. An unplug reply is also empty, so it is tested before silence. A delayed
  // reply counts as D whatever its bytes. The length byte is checked before the busy marker 255 in
  // byte 4.
  if (r.unplug) return 'U';
  if (r.bytes.empty()) return 'S';
  if (r.delay_ms > 0) return 'D';
  if (r.bytes[0] < 6) return 'L';
  if (r.bytes.size() >= 5 && r.bytes[4] == 255) return 'B';
  if (r.bytes.size() < normal.size()) return 'T';
  if (r.bytes.size() > normal.size()) return 'P';
  if (r.bytes != normal) return 'C';
  return '.';
}

// Runs Identify, PageChunk, Identify, PageChunk, ... (six requests) through a device with the
// given rules and returns one letter per request.
std::string Outcomes(SimDevice& device) {
  // These are the undamaged replies a default device gives; 0x21, 0x05, 0x04 is its Identify
  // payload.
  std::vector<uint8_t> normal_identify = test::MakeReply(1, {0x21, 0x05, 0x04});
  std::vector<uint8_t> normal_chunk = test::MakeReply(10);
  std::string out;
  WireReply reply;
  for (int i = 0; i < 6; ++i) {
    // Requests 1, 3 and 5 are Identify; requests 2, 4 and 6 are chunks.
    const std::vector<uint8_t>& req = i % 2 == 0 ? kIdentify : kChunk;
    device.Respond(req.data(), req.size(), reply);
    out += Outcome(reply, i % 2 == 0 ? normal_identify : normal_chunk);
  }
  return out;
}

struct RuleCase {
  std::string rule_text;
  std::string outcomes;  // requests 1..6: Identify, PageChunk, Identify, PageChunk, ...
};

// from is the first request number, a missing count means no end, and count only counts matching
// requests. For example, "silent:from=3,count=1,cmd=10" skips request 3, an Identify, and silences
// request 4, giving "...S..". For unplug, a missing count gives one pull, while count=0 pulls on
// every request from 3 on.
TEST(FaultPlan, RulesApplyFromTheirRequestForTheirCountAndCommand) {
  const std::vector<RuleCase> cases = {
      {"silent:from=3,count=2", "..SS.."},
      {"silent:from=2,cmd=10", ".S.S.S"},
      {"silent:from=3,count=1,cmd=10", "...S.."},
      {"busy:from=5", "....BB"},
      {"checksum:count=1", "C....."},
      {"short:from=2,count=1", ".L...."},
      {"short:from=2,count=1,length=0", ".L...."},
      {"truncate:from=6,keep=4", ".....T"},
      {"surplus:cmd=1,count=2,bytes=3", "P.P..."},
      {"delay:from=4,count=1,ms=150", "...D.."},
      {"unplug:from=3", "..U..."},
      {"unplug:from=3,count=0", "..UUUU"},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.rule_text);
    FaultPlan plan;
    std::string error;
    ASSERT_TRUE(plan.Parse(c.rule_text, error)) << error;
    // Each case gets a fresh device, so request numbering restarts at 1.
    SimDevice device(plan);
    EXPECT_EQ(Outcomes(device), c.outcomes);
  }
}

TEST(FaultPlan, DamageValuesReachTheWire) {
  FaultPlan plan;
  // The fourth argument is the kind's value, checked below: keep for truncate, ms for delay,
  // length for short, bytes for surplus, and replug-ms for unplug. The unplug rule uses count 0.
  plan.Add(FaultRule(FaultKind::kTruncate, 1, 1, 4))
      .Add(FaultRule(FaultKind::kDelay, 1, 1, 99))
      .Add(FaultRule(FaultKind::kShort, 2, 1, 3))
      .Add(FaultRule(FaultKind::kSurplus, 3, 1, 11))
      .Add(FaultRule(FaultKind::kUnplug, 4, 0, 2000));
  SimDevice device(plan);
  // The 5 ms of device time for command 1 adds to the 99 ms delay rule: 5 + 99 = 104.
  device.command_ms[1] = 5;
  const std::vector<uint8_t> normal = test::MakeReply(1, {0x21, 0x05, 0x04});
  WireReply r;

  // Rules stack: a truncated reply after the device time and the delay.
  device.Respond(kIdentify.data(), kIdentify.size(), r);
  EXPECT_EQ(r.bytes, std::vector<uint8_t>(normal.begin(), normal.begin() + 4));
  EXPECT_EQ(r.delay_ms, 104);

  device.Respond(kIdentify.data(), kIdentify.size(), r);
  // Short replaces only the length byte and keeps the reply's size.
  EXPECT_EQ(r.bytes[0], 3);
  EXPECT_EQ(r.bytes.size(), normal.size());

  device.Respond(kIdentify.data(), kIdentify.size(), r);
  // Surplus appends its 11 bytes after an intact reply.
  ASSERT_EQ(r.bytes.size(), normal.size() + 11);
  EXPECT_EQ(std::vector<uint8_t>(r.bytes.begin(), r.bytes.begin() + normal.size()), normal);

  device.Respond(kIdentify.data(), kIdentify.size(), r);
  EXPECT_TRUE(r.unplug);
  EXPECT_EQ(r.replug_ms, 2000);
  EXPECT_TRUE(r.bytes.empty());
}

TEST(FaultPlan, RefusedRequestsAreNotCarriedOut) {
  // Silent, busy and unplug keep the request from the model; damage to the reply does not.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"silent", false},  {"busy", false},           {"unplug", false},
      {"checksum", true}, {"truncate:keep=2", true}, {"delay:ms=5", true},
  };
  for (const auto& [rule_text, carried_out] : cases) {
    SCOPED_TRACE(rule_text);
    FaultPlan plan;
    std::string error;
    ASSERT_TRUE(plan.Parse(rule_text, error)) << error;
    SimDevice device(plan);
    WireReply r;
    // Command 7 is a store. store_log counts stores carried out, and Log records every request
    // with its executed flag.
    std::vector<uint8_t> store = Request(7, {0, 0, 4, 0});
    device.Respond(store.data(), store.size(), r);
    EXPECT_EQ(device.Model().store_log.size(), carried_out ? 1u : 0u);
    EXPECT_EQ(device.Model().Log().back().executed, carried_out);
  }
}

TEST(FaultPlan, DamagedRequestGetsNoReplyAndStillCounts) {
  FaultPlan plan;
  plan.Add(FaultRule(FaultKind::kBusy, 2, 1));
  SimDevice device(plan);
  std::vector<uint8_t> broken = kIdentify;
  // Flipping one bit breaks the frame. It gets no reply yet still takes request number 1, so busy
  // from=2 meets the next good frame.
  broken[2] ^= 0x40;
  WireReply r;
  device.Respond(broken.data(), broken.size(), r);
  EXPECT_TRUE(r.bytes.empty());
  // Request 2 is the first good one and gets the busy reply.
  device.Respond(kIdentify.data(), kIdentify.size(), r);
  ASSERT_FALSE(r.bytes.empty());
  EXPECT_EQ(r.bytes[4], 255);
  EXPECT_EQ(device.Model().RequestCount(), 2u);
}

TEST(FaultPlan, ProgramStatusesAnswerTheAttemptsInOrder) {
  FaultPlan plan;
  std::string error;
  // The second Parse adds to the same plan. Statuses queue in order: flags 2 twice, then code 4,
  // then the pushed {0, 1}, after which plain {0, 0} answers.
  ASSERT_TRUE(plan.Parse("status:flags=2,times=2", error)) << error;
  ASSERT_TRUE(plan.Parse("status:code=0x04", error)) << error;
  SimDevice device(plan);
  device.Plan().program_statuses.push_back({0, 1});
  std::vector<uint8_t> program = Request(20, {0, 0, 0, 0});
  std::vector<std::vector<uint8_t>> got;
  WireReply r;
  for (int i = 0; i < 5; ++i) {
    device.Respond(program.data(), program.size(), r);
    // The bytes between the first five and the last one hold the status pair.
    got.emplace_back(r.bytes.begin() + 5, r.bytes.end() - 1);
  }
  EXPECT_EQ(got, (std::vector<std::vector<uint8_t>>{{2, 0}, {2, 0}, {0, 4}, {0, 1}, {0, 0}}));
  // Only one of the five attempts reaches program_log.
  EXPECT_EQ(device.Model().program_log.size(), 1u);
}

// Describe prints a canonical form. Defaults are filled in, such as from=1, cmd=7 and at=0 for
// miswrite, and length=5 for short. Hex turns to decimal (0x14 becomes 20), and keys are ordered
// from, count, cmd, then the value. For unplug, count=1 is printed, while count=0 is left out.
TEST(FaultPlan, ParsesTheTextFormAndRefusesBadFaults) {
  const std::vector<std::pair<std::string, std::string>> good = {
      {"silent:from=3,count=2,cmd=10", "silent:from=3,count=2,cmd=10"},
      {"busy", "busy:from=1"},
      {"delay:ms=150,cmd=0x14", "delay:from=1,cmd=20,ms=150"},
      {"unplug:from=40,replug-ms=2000", "unplug:from=40,count=1,replug-ms=2000"},
      {"unplug:from=4,count=0", "unplug:from=4,replug-ms=0"},
      {"short", "short:from=1,length=5"},
      {"surplus", "surplus:from=1,bytes=3"},
      {"truncate:keep=7", "truncate:from=1,keep=7"},
      {"miswrite", "miswrite:from=1,cmd=7,at=0"},
      {"miswrite:at=30,count=1", "miswrite:from=1,count=1,cmd=7,at=30"},
  };
  for (const auto& [rule_text, described] : good) {
    SCOPED_TRACE(rule_text);
    FaultPlan plan;
    std::string error;
    ASSERT_TRUE(plan.Parse(rule_text, error)) << error;
    ASSERT_EQ(plan.rules.size(), 1u);
    EXPECT_EQ(FaultPlan::Describe(plan.rules[0]), described);
  }
  // truncate and delay need their value, short refuses length 6, and each value has its range and
  // syntax checked.
  const std::vector<std::string> bad = {
      "bogus",         "truncate",         "delay",          "short:length=6", "delay:keep=3",
      "silent:from=0", "silent:cmd=256",   "silent:from=",   "silent:from=3,", "silent:from=3x",
      "silent:=3",     "status:flags=256", "status:times=0", "status:from=2",  "busy:count=-1",
      "silent:cmd=0x", "miswrite:keep=1",
  };
  for (const std::string& rule_text : bad) {
    SCOPED_TRACE(rule_text);
    FaultPlan plan;
    std::string error;
    EXPECT_FALSE(plan.Parse(rule_text, error));
    EXPECT_FALSE(error.empty());
    // A refused rule leaves the plan untouched, with no partial rule.
    EXPECT_TRUE(plan.rules.empty());
    EXPECT_TRUE(plan.program_statuses.empty());
  }
}

// A miswrite stores one byte of an area wrong and answers like any store; other requests and
// an area too short for the byte are left alone.
TEST(FaultPlan, MiswriteStoresOneByteOfTheAreaWrong) {
  SimDevice device;
  std::string error;
  ASSERT_TRUE(device.Plan().Parse("miswrite:at=5", error)) << error;
  const DeviceModel::Settings before = device.Model().settings;
  WireReply reply;
  auto send = [&](const std::vector<uint8_t>& frame) {
    device.Respond(frame.data(), frame.size(), reply);
    return reply.bytes;
  };
  std::vector<uint8_t> chunk = {0, 0, 8, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  // Commands 12, 4 and 7 begin an 8-byte area at 0x40, fill it with 1..8, then store it.
  ASSERT_FALSE(send(Request(12, {0x40, 0, 8, 0})).empty());
  ASSERT_FALSE(send(Request(4, chunk)).empty());
  EXPECT_EQ(send(Request(7, {0x40, 0, 8, 0})), test::MakeReply(7)) << "answers as usual";
  for (size_t a = 0x40; a < 0x48; ++a) {
    uint8_t sent = static_cast<uint8_t>(a - 0x40 + 1);
    // at=5 hits 0x40 + 5 = 0x45, where the sent value 6 is stored as 6 ^ 0xFF = 0xF9.
    EXPECT_EQ(device.Model().settings[a], a == 0x45 ? sent ^ 0xFF : sent) << a;
  }
  // A store of 4 bytes has no byte 5: stored right.
  ASSERT_FALSE(send(Request(12, {0x80, 0, 4, 0})).empty());
  ASSERT_FALSE(send(Request(4, {0, 0, 4, 0, 9, 9, 9, 9})).empty());
  ASSERT_FALSE(send(Request(7, {0x80, 0, 4, 0})).empty());
  EXPECT_EQ(device.Model().settings[0x80 + 3], 9);
  // 0x85 would be byte 5 of the area at 0x80, but the area is only 4 bytes long, so that byte
  // keeps its old value.
  EXPECT_EQ(device.Model().settings[0x85], before[0x85]);
}

}  // namespace
}  // namespace qv::sim
