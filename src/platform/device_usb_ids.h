#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace qv::platform::usb {

// The device's USB identity, named here once for every place that looks for it: the sysfs search
// on Linux, the registry key on Windows, and the packaging (the udev rule and the software
// centre's entry are made from these at build time). Written as sysfs and the Windows device keys
// write them: lower-case hex digits.
//
// Holtek's vendor id, and the product id of the device's boot loader and settings store.
inline constexpr char kVendorId[] = "04d9";
inline constexpr char kProductId[] = "8008";
// The USB interface that carries the device's serial port. A device may have more interfaces,
// another serial port among them; only this one is the device's port.
inline constexpr char kInterfaceNumber[] = "00";

namespace detail {

// Text joined at compile time, with its terminating zero.
template <size_t N>
struct JoinedText {
  std::array<char, N> chars{};
  constexpr std::string_view View() const { return {chars.data(), N - 1}; }
};

template <size_t... N>
constexpr JoinedText<(N + ...) - sizeof...(N) + 1> Join(const char (&... parts)[N]) {
  JoinedText<(N + ...) - sizeof...(N) + 1> joined;
  size_t at = 0;
  auto append = [&](const char* part, size_t size) {
    for (size_t i = 0; i + 1 < size; ++i)
      joined.chars[at++] = part[i];
  };
  (append(parts, N), ...);
  return joined;
}

inline constexpr auto kWindowsKey = Join("SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_", kVendorId,
                                         "&Pid_", kProductId, "&MI_", kInterfaceNumber);
inline constexpr auto kWindowsDeviceKey =
    Join("SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_", kVendorId, "&Pid_", kProductId);
inline constexpr auto kWindowsInterfaceId =
    Join("USB\\Vid_", kVendorId, "&Pid_", kProductId, "&MI_", kInterfaceNumber);
inline constexpr auto kWindowsDeviceId = Join("USB\\Vid_", kVendorId, "&Pid_", kProductId);
inline constexpr auto kIdsText = Join(kVendorId, ":", kProductId);

}  // namespace detail

// Where Windows lists the device's serial interface under HKEY_LOCAL_MACHINE: one subkey per
// instance the device has ever had ("SYSTEM\CurrentControlSet\Enum\USB\Vid_04d9&Pid_8008&MI_00").
inline constexpr const char* kWindowsKey = detail::kWindowsKey.chars.data();
// Where Windows lists the USB device itself, one subkey per instance: the parent of the serial
// interface, there even when the interface never appeared.
inline constexpr const char* kWindowsDeviceKey = detail::kWindowsDeviceKey.chars.data();
// The device instance ids of the configuration manager, without the instance:
// "USB\Vid_04d9&Pid_8008&MI_00" for the serial interface, "USB\Vid_04d9&Pid_8008" for the device.
inline constexpr const char* kWindowsInterfaceId = detail::kWindowsInterfaceId.chars.data();
inline constexpr const char* kWindowsDeviceId = detail::kWindowsDeviceId.chars.data();
// "04d9:8008", as lsusb names the device.
inline constexpr std::string_view kIdsText = detail::kIdsText.View();

}  // namespace qv::platform::usb
