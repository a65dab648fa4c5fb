#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/connection_facts.h"

namespace qv::platform::fake {

// Connection facts that a test sets: the USB devices, and per port who holds it and what this
// user may do with it. Ports are the same when their names are.
struct FakeConnectionFacts final : ConnectionFacts {
  bool IsWindows() const override { return windows; }
  std::vector<UsbDeviceFacts> UsbDevices() override { return devices; }
  bool SamePort(const std::string& a, const std::string& b) override { return a == b; }
  std::vector<PortHolder> Holders(const std::string& port) override { return holders[port]; }
  PortAccess Access(const std::string& port) override {
    auto found = access.find(port);
    return found == access.end() ? PortAccess{} : found->second;
  }
  bool ModemManagerRuns() override { return modem_manager_runs; }
  bool ModemManagerIgnores(const std::string& port) override {
    return modem_manager_ignores.count(port) != 0;
  }
  bool UdevRuleInstalled() override { return udev_rule_installed; }

  bool windows = false;
  std::vector<UsbDeviceFacts> devices;
  std::map<std::string, std::vector<PortHolder>> holders;
  std::map<std::string, PortAccess> access;
  bool modem_manager_runs = false;
  std::map<std::string, bool> modem_manager_ignores;
  bool udev_rule_installed = true;
};

}  // namespace qv::platform::fake
