#include "sim/unit_batch.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

namespace qv::sim {
namespace {

// The serial text is a prefix and a six-digit number.
constexpr size_t kSerialDigits = 6;
constexpr size_t kSerialPrefix = DeviceModel::kSerialBytes - kSerialDigits;
// The FAT starts at block 1 and holds at most 23 entries of 4 bytes behind its 4-byte head, so
// it ends before block 4: bytes from here on are the areas' and free.
constexpr size_t kFirstUnitByte = 4 * DeviceModel::kBlockBytes;

uint32_t DefaultSerialNumber() {
  uint32_t n = 0;
  for (size_t i = kSerialPrefix; i < DeviceModel::kSerialBytes; ++i)
    n = n * 10 + static_cast<uint32_t>(DeviceModel::kDefaultSerial[i] - '0');
  return n;
}

// How much unit k's byte at `address` is raised. For two units x = k - 1 and y: with the same
// x / 256 the amounts differ by 37 (x - y), odd times a number below 256, never 0 modulo 256;
// otherwise the difference changes by (x / 256 - y / 256) from one address to the next, so it
// is 0 at no two neighbours. Either way the two units differ somewhere.
uint8_t UnitShift(uint32_t unit, size_t address) {
  const uint32_t x = unit - 1;
  return static_cast<uint8_t>(x * 37 + (x >> 8) * (address % 251 + 1));
}

// Adds the rules and statuses of `more` to `plan`, after its own.
void Append(FaultPlan& plan, const FaultPlan& more) {
  plan.rules.insert(plan.rules.end(), more.rules.begin(), more.rules.end());
  plan.program_statuses.insert(plan.program_statuses.end(), more.program_statuses.begin(),
                               more.program_statuses.end());
}

}  // namespace

std::string UnitSerialText(uint32_t unit) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%06u", DefaultSerialNumber() + unit - 1);
  return std::string(DeviceModel::kDefaultSerial, kSerialPrefix) + digits;
}

DeviceModel::Settings UnitSettings(const DeviceModel::Settings& base, uint32_t unit) {
  DeviceModel::Settings s = base;
  const std::string serial = UnitSerialText(unit);
  std::memcpy(s.data(), serial.data(), DeviceModel::kSerialBytes);
  if (unit > 1) {
    for (size_t a = kFirstUnitByte; a < s.size(); ++a)
      s[a] = static_cast<uint8_t>(s[a] + UnitShift(unit, a));
  }
  return s;
}

UnitBatch::UnitBatch(uint32_t count, DeviceModel::Settings base, FaultPlan plan,
                     std::map<uint32_t, FaultPlan> unit_plans)
    : count_(count), base_(base), plan_(std::move(plan)), unit_plans_(std::move(unit_plans)) {}

FaultPlan UnitBatch::PlanFor(uint32_t unit) const {
  FaultPlan plan = plan_;
  if (auto it = unit_plans_.find(unit); it != unit_plans_.end()) Append(plan, it->second);
  return plan;
}

bool UnitBatch::PlugNext(SimDevice& device) {
  if (current_ >= count_) return false;
  ++current_;
  DeviceModel& model = device.Model();
  DeviceModel fresh;
  fresh.type = model.type;
  fresh.version = model.version;
  fresh.on_store = std::move(model.on_store);
  fresh.settings = UnitSettings(base_, current_);
  model = std::move(fresh);
  device.SetPlan(PlanFor(current_));
  return true;
}

}  // namespace qv::sim
