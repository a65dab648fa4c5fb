#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "sim/device_model.h"
#include "sim/fault_plan.h"
#include "sim/sim_device.h"

namespace qv::sim {

// The most units a batch can hold: up to this many, every unit's settings differ from every
// other unit's (UnitSettings).
inline constexpr uint32_t kMaxUnits = 65535;

// The serial text that unit k (counted from 1) carries in the first 16 bytes of settings block
// 0: "QV-HT32 SN004512" for unit 1, the default device's own, counting up from there.
std::string UnitSerialText(uint32_t unit);

// Unit k's settings memory, made from a base image (the default settings, or an image given to
// the simulator): its serial text at the start of block 0, and, for every unit after the first,
// each byte from address 128 on raised by an amount of the unit and the address, so the
// backups of two units always differ. Blocks 1 to 3 (the FAT, up to its largest size) and the
// head record in block 0 stay as in the base, so every unit's settings file is one that a
// restore takes. Unit 1 of the default image is the default device, byte for byte.
DeviceModel::Settings UnitSettings(const DeviceModel::Settings& base, uint32_t unit);

// A batch of units that take turns on one simulated port, as the boards of a production line
// take turns in one fixture: each PlugNext makes the device the next unit, a fresh device with
// its own settings (UnitSettings) and its own faults, keeping only its identity (type and
// version) and the hook that saves its settings.
class UnitBatch {
 public:
  // `plan` applies to every unit, each counting its own requests from 1; `unit_plans` adds
  // rules and ProgramPage statuses for single units, by unit number.
  UnitBatch(uint32_t count, DeviceModel::Settings base, FaultPlan plan,
            std::map<uint32_t, FaultPlan> unit_plans = {});

  uint32_t Count() const { return count_; }
  // The unit plugged in last; 0 before the first.
  uint32_t Current() const { return current_; }
  // Makes `device` the next unit. False, leaving it untouched, when every unit had its turn.
  bool PlugNext(SimDevice& device);

 private:
  FaultPlan PlanFor(uint32_t unit) const;

  uint32_t count_;
  DeviceModel::Settings base_;
  FaultPlan plan_;
  std::map<uint32_t, FaultPlan> unit_plans_;
  uint32_t current_ = 0;
};

}  // namespace qv::sim
