/*
 * Answers the ConnectionFacts questions on Windows. UsbDevices lists the subkeys under the
 * registry keys named in Win32FactKeys and builds one UsbDeviceFacts per instance. Each instance's
 * state comes from the configuration manager when it knows the instance, and from the key's
 * "ConfigFlags" value when it does not. The configuration manager's functions are looked up once,
 * when the facts object is made, and the object keeps them for its life. Ports are compared
 * through PortKey, so "\\.\com5" and "COM5" are the same port; the questions about holders,
 * access, ModemManager and the udev rule get fixed answers.
 */
#include "platform/win32/connection_facts_win32.h"

#include <cfgmgr32.h>

#include <algorithm>
#include <optional>

#include "common/exception.h"
#include "platform/win32/registry_key_win32.h"
#include "platform/win32/system_library_win32.h"
#include "platform/win32/text_win32.h"

namespace qv::platform::win32 {
namespace {

// The flags checked in ProblemOfConfigFlags, paired with the problem codes below that each stands
// for.
constexpr uint32_t kConfigFlagDisabled = 0x01;
constexpr uint32_t kConfigFlagReinstall = 0x20;
constexpr uint32_t kConfigFlagFailedInstall = 0x40;
constexpr int kProblemDisabled = 22;
constexpr int kProblemReinstall = 18;
constexpr int kProblemFailedInstall = 28;

// What the configuration manager says of one device instance.
struct NodeStatus {
  enum class Kind { kPresent, kPhantom, kUnknown };
  Kind kind = Kind::kUnknown;
  int problem = 0;
};

// The configuration manager's two functions, from cfgmgr32.dll in the system's folder: it is no
// library on the system's list of known ones, so it is not imported.
class ConfigurationManager {
 public:
  // When the library or either function cannot be found, both pointers stay null and every Of
  // answers kUnknown with no problem.
  ConfigurationManager() {
    HMODULE library = LoadSystemLibrary(L"cfgmgr32.dll");
    if (!library) return;
    locate_ = reinterpret_cast<Locate>(
        reinterpret_cast<void*>(::GetProcAddress(library, "CM_Locate_DevNodeW")));
    status_ = reinterpret_cast<Status>(
        reinterpret_cast<void*>(::GetProcAddress(library, "CM_Get_DevNode_Status")));
  }

  // Tries the instance as a device plugged in now, then as a phantom; a failure of both, or
  // missing functions, leaves kUnknown. A present node takes a problem code only when the status
  // call succeeds and DN_HAS_PROBLEM is set, so a failed status call reads as no problem.
  NodeStatus Of(const std::string& instance_id) const {
    NodeStatus node;
    if (!locate_ || !status_) return node;
    std::wstring id = Utf8ToWide(instance_id);
    DEVINST devinst = 0;
    if (locate_(&devinst, id.data(), CM_LOCATE_DEVNODE_NORMAL) == CR_SUCCESS) {
      node.kind = NodeStatus::Kind::kPresent;
      ULONG status = 0, problem = 0;
      if (status_(&status, &problem, devinst, 0) == CR_SUCCESS && (status & DN_HAS_PROBLEM))
        node.problem = static_cast<int>(problem);
    } else if (locate_(&devinst, id.data(), CM_LOCATE_DEVNODE_PHANTOM) == CR_SUCCESS) {
      node.kind = NodeStatus::Kind::kPhantom;
    }
    return node;
  }

 private:
  using Locate = CONFIGRET(WINAPI*)(PDEVINST, DEVINSTID_W, ULONG);
  using Status = CONFIGRET(WINAPI*)(PULONG, PULONG, DEVINST, ULONG);
  Locate locate_ = nullptr;
  Status status_ = nullptr;
};

// Empty for a key that did not open, a value that is absent, or a value that throws because it is
// not text, so callers need no checks of their own.
std::string TextOr(const RegKey& key, const std::string& value) {
  try {
    return key ? key.Text(value).value_or("") : "";
  } catch (const Exception&) {
    return {};  // a value that is no text says nothing
  }
}

class Win32ConnectionFacts final : public ConnectionFacts {
 public:
  explicit Win32ConnectionFacts(Win32FactKeys keys) : keys_(std::move(keys)) {}

  bool IsWindows() const override { return true; }

  // The device's own instances are read only when no interface instance survived; phantoms are
  // already removed, so interfaces known only from earlier plug-ins do not block the fallback.
  std::vector<UsbDeviceFacts> UsbDevices() override {
    std::vector<UsbDeviceFacts> devices = Instances(keys_.interface_key, keys_.interface_id, true);
    if (devices.empty()) devices = Instances(keys_.device_key, keys_.device_id, false);
    return devices;
  }

  bool SamePort(const std::string& a, const std::string& b) override {
    return PortKey(a) == PortKey(b);
  }

  // Windows does not say which program has a COM port open.
  std::vector<PortHolder> Holders(const std::string&) override { return {}; }
  PortAccess Access(const std::string&) override { return {}; }
  bool ModemManagerRuns() override { return false; }
  bool ModemManagerIgnores(const std::string&) override { return false; }
  bool UdevRuleInstalled() override { return true; }

 private:
  // Each subkey name is one instance, and its configuration manager id is the id, a backslash and
  // that name. Only interface instances carry a port name, read from their "Device Parameters"
  // subkey. An instance the manager does not know falls back to its ConfigFlags, and
  // problem_source records which of the two gave the code.
  std::vector<UsbDeviceFacts> Instances(const std::string& key_path, const std::string& id,
                                        bool serial_interface) {
    std::vector<UsbDeviceFacts> devices;
    for (const std::string& instance : RegKey(keys_.root, key_path).SubkeyNames()) {
      NodeStatus node = manager_.Of(id + "\\" + instance);
      if (node.kind == NodeStatus::Kind::kPhantom) continue;
      RegKey key(keys_.root, key_path + "\\" + instance);
      UsbDeviceFacts device;
      device.instance = instance;
      device.serial_interface = serial_interface;
      device.driver = TextOr(key, "Service");
      if (serial_interface) {
        device.port = TextOr(RegKey(keys_.root, key_path + "\\" + instance + "\\Device Parameters"),
                             "PortName");
      }
      if (node.kind == NodeStatus::Kind::kPresent) {
        device.problem = node.problem;
        if (device.problem) device.problem_source = "configuration manager";
      } else {
        device.problem = key ? ProblemOfConfigFlags(key.Dword("ConfigFlags").value_or(0)) : 0;
        if (device.problem) device.problem_source = "registry";
      }
      devices.push_back(device);
    }
    return devices;
  }

  Win32FactKeys keys_;
  ConfigurationManager manager_;
};

}  // namespace

std::unique_ptr<ConnectionFacts> MakeWin32ConnectionFacts(Win32FactKeys keys) {
  return std::make_unique<Win32ConnectionFacts>(std::move(keys));
}

// Checked in order, so flags holding both the disabled and the failed-install bits (0x41) give 22,
// not 28.
int ProblemOfConfigFlags(uint32_t flags) {
  if (flags & kConfigFlagDisabled) return kProblemDisabled;
  if (flags & kConfigFlagFailedInstall) return kProblemFailedInstall;
  if (flags & kConfigFlagReinstall) return kProblemReinstall;
  return 0;
}

// Each prefix is four characters, hence the erase of 4. Only ASCII a to z are raised, so
// "\\?\com10" becomes "COM10".
std::string PortKey(const std::string& port) {
  std::string key = port;
  for (const char* prefix : {"\\\\.\\", "\\\\?\\"}) {
    if (key.rfind(prefix, 0) == 0) key.erase(0, 4);
  }
  std::transform(key.begin(), key.end(), key.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  return key;
}

}  // namespace qv::platform::win32
