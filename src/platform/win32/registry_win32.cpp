#include "platform/win32/registry_win32.h"

#include "common/exception.h"
#include "platform/win32/text_win32.h"
#include "platform/win32/win32_error.h"

namespace qv::platform::win32 {
namespace {

// An open registry key, closed on every way out of the search, errors included. Keys and values
// are read through the wide API: a driver's friendly name is in the system's language (Cyrillic on
// a Russian Windows), and the program's texts are UTF-8 whatever the ANSI code page is.
class RegKey {
 public:
  RegKey(HKEY root, const std::string& path) {
    if (::RegOpenKeyExW(root, Utf8ToWide(path).c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS)
      key_ = nullptr;
  }
  ~RegKey() {
    if (key_) ::RegCloseKey(key_);
  }
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  explicit operator bool() const { return key_ != nullptr; }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

constexpr const char* kFriendlyName = "FriendlyName";
// Where the system's serial port drivers keep the name of the port they gave an instance.
constexpr const char* kDeviceParameters = "Device Parameters";
constexpr const char* kPortName = "PortName";

// A text value of an open key; nothing when the value is missing. A value that cannot be read or
// is not text raises Exception with the system's reason.
std::optional<std::string> ReadText(HKEY key, const std::string& value) {
  std::wstring name = Utf8ToWide(value);
  DWORD type = 0;
  DWORD size = 0;
  LONG r = ::RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
  if (r == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (r != ERROR_SUCCESS) throw Exception("Failed to get data for '" + value + "'", ErrorCodeOf(r));
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    throw Exception("Invalid data type for '" + value + "'", ErrorCodeOf(ERROR_INVALID_DATATYPE));
  }
  // The size is in bytes; an odd last byte of a damaged value is dropped.
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  DWORD room = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  r = ::RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                         &room);
  if (r != ERROR_SUCCESS) throw Exception("Failed to get data for '" + value + "'", ErrorCodeOf(r));
  // The stored size counts the terminating zero when there is one; a value written without it
  // is taken as it stands.
  text.resize(room / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0')
    text.pop_back();
  return WideToUtf8(text);
}

}  // namespace

RegistryDeviceRegistry::RegistryDeviceRegistry(HKEY root, std::string device_key)
    : root_(root), device_key_(std::move(device_key)) {}

std::vector<std::string> RegistryDeviceRegistry::InstanceNames() {
  std::vector<std::string> names;
  RegKey key(root_, device_key_);
  if (!key) return names;
  DWORD count = 0;
  DWORD longest = 0;
  if (::RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    return names;
  }
  std::wstring name(longest + 1, L'\0');
  for (DWORD i = 0; i < count; ++i) {
    DWORD size = static_cast<DWORD>(name.size());
    LONG r = ::RegEnumKeyExW(key.Get(), i, name.data(), &size, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r == ERROR_SUCCESS) names.push_back(WideToUtf8(std::wstring_view(name.data(), size)));
  }
  return names;
}

std::optional<std::string> RegistryDeviceRegistry::FriendlyName(const std::string& instance) {
  RegKey key(root_, device_key_ + "\\" + instance);
  if (!key) return std::nullopt;
  return ReadText(key.Get(), kFriendlyName);
}

// The port name that the serial driver wrote (the maker's driver and the system's usbser.sys
// alike) stays with the USB socket when the device has no serial number, as ours has none: the
// system gives a device the same COM number in the same socket. The serial number is not read:
// the instance key of the interface (MI_00) does not hold it, only the parent device's key
// does, and that one is reached only through the configuration manager's device tree.
InstanceDetails RegistryDeviceRegistry::Details(const std::string& instance) {
  InstanceDetails details;
  RegKey key(root_, device_key_ + "\\" + instance + "\\" + kDeviceParameters);
  if (!key) return details;
  try {
    details.port_name = ReadText(key.Get(), kPortName).value_or("");
  } catch (const Exception&) {
    // A value that is no text names no port: the entry says nothing of it.
  }
  details.socket = details.port_name;
  return details;
}

}  // namespace qv::platform::win32
