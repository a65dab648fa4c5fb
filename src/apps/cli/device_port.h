#pragma once

#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "apps/cli/environment.h"
#include "apps/cli/job_plan.h"
#include "apps/cli/options.h"
#include "platform/device_registry.h"
#include "platform/serial_port.h"

namespace qv::cli {

// The serial ports a command chooses from and the one it names, from --device, --port or --auto.
struct Target {
  std::shared_ptr<platform::SerialPlatform> platform;
  int port = 0;           // 0: the automatic search finds it
  std::string port_text;  // how messages name a named port: "the device PATH", "COMn (PATH)"
  std::unique_ptr<platform::DeviceRegistry> registry;  // --auto: the device's USB entries
};

// Resolves --device, --port or --auto; nothing after the problem has been written to the plan's
// result. A named port must be there now, unless the plan says the device may be away.
std::optional<Target> ChooseTarget(const Options& options, Environment& env, const JobPlan& plan);

// How a command reaches its device: the ports its link works over, the port it opens for a job
// (the automatic search's, or a named one), and the look at the device that the waits for it to
// go and come back use.
class DevicePort {
 public:
  virtual ~DevicePort() = default;
  // The serial ports the command's link works over.
  virtual platform::SerialPlatform& Ports() = 0;
  // The device's USB entries for the automatic search; null: the port is named (Number).
  virtual platform::DeviceRegistry* Search() = 0;
  // The named port now; 0: none (a port that has gone).
  virtual int Number() = 0;
  // How messages name the port; empty where the automatic search finds it.
  virtual const std::string& Text() const = 0;
  // One look: whether the device answers Identify now. Only Identify is sent.
  virtual bool Look() = 0;
  // Whether port n is there now, found out without a word to the device: the system's probe.
  virtual bool Present(int n) { return Ports().Probe(n); }
};

// The port a single command chose with its options, looked at afresh every time.
class ChosenPort final : public DevicePort {
 public:
  ChosenPort(Target target, Environment& env) : target_(std::move(target)), env_(env) {}

  platform::SerialPlatform& Ports() override { return *target_.platform; }
  platform::DeviceRegistry* Search() override { return target_.registry.get(); }
  int Number() override { return target_.port; }
  const std::string& Text() const override { return target_.port_text; }
  bool Look() override;

 private:
  Target target_;
  Environment& env_;
};

// Why the device at path could not be had, in the system's words and the user's language, with
// what the user can do about it where that is not plain from them.
std::string OpenFailureText(const std::string& path, const std::error_code& ec);

// Why the device at path is no serial port that is there now, found out the way the port scan
// finds it out, without opening it; nothing when it is one.
std::optional<std::string> WhyNotThere(const std::string& path);

}  // namespace qv::cli
