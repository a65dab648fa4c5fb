/*
 * A DeviceRegistry whose answers come straight from two public containers the test fills in.
 * entries gives instances and their friendly names in listing order, and details gives each
 * instance's extra details.
 */
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/device_registry.h"

namespace qv::cli {

// The device's USB entries, in the order the system lists them.
struct ListedRegistry final : platform::DeviceRegistry {
  // Order matters, since the port search takes the first matching entry in this list.
  std::vector<std::pair<std::string, std::string>> entries;  // instance, friendly name
  std::map<std::string, platform::InstanceDetails> details;  // by instance
  std::vector<std::string> InstanceNames() override {
    std::vector<std::string> names;
    for (const auto& e : entries)
      names.push_back(e.first);
    return names;
  }
  // This is a linear scan, so with duplicate instances the first entry wins; an unknown instance
  // gives nullopt.
  std::optional<std::string> FriendlyName(const std::string& instance) override {
    for (const auto& e : entries) {
      if (e.first == instance) return e.second;
    }
    return std::nullopt;
  }
  platform::InstanceDetails Details(const std::string& instance) override {
    auto it = details.find(instance);
    // An instance without details gets default-constructed details.
    return it == details.end() ? platform::InstanceDetails{} : it->second;
  }
};

}  // namespace qv::cli
