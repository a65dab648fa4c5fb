#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/connection_facts.h"
#include "platform/device_usb_ids.h"
#include "platform/win32/windows_api.h"

namespace qv::platform::win32 {

// Where the facts are read: the device's keys under HKEY_LOCAL_MACHINE and its device instance
// ids; arguments so that tests use keys of their own.
struct Win32FactKeys {
  HKEY root = HKEY_LOCAL_MACHINE;
  std::string interface_key = usb::kWindowsKey;
  std::string device_key = usb::kWindowsDeviceKey;
  std::string interface_id = usb::kWindowsInterfaceId;
  std::string device_id = usb::kWindowsDeviceId;
};

// The device's USB instances from the registry, each judged by the configuration manager where it
// knows the instance: an instance it knows only as one that was plugged in once (a phantom) is
// left out, and the problem code of one plugged in now is its own (CM_Get_DevNode_Status). An
// instance it does not know at all is taken as its keys describe it: plugged in, with the problem
// its "ConfigFlags" value stands for. Real Windows knows every instance its Enum keys hold; wine's
// configuration manager does not read them, so under wine the keys alone decide. The interface's
// instances come first; the device's own only when no interface instance is plugged in (the
// interface never appeared: the device's driver failed).
std::unique_ptr<ConnectionFacts> MakeWin32ConnectionFacts(Win32FactKeys keys = {});

// The problem code (CM_PROB_*) that an instance's "ConfigFlags" value stands for: 22 disabled,
// 28 no driver installed (the installation failed), 18 to be reinstalled; 0 none. Pure.
int ProblemOfConfigFlags(uint32_t flags);

// A port's name without the device prefix "\\.\" or "\\?\", in capitals: "COM5". Pure.
std::string PortKey(const std::string& port);

}  // namespace qv::platform::win32
