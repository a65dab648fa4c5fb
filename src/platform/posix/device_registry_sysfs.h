#pragma once

#include <filesystem>
#include <memory>

#include "platform/device_registry.h"
#include "platform/port_table.h"

namespace qv::platform {

// Where Linux lists its USB devices and interfaces.
inline constexpr const char* kSysfsUsbDevices = "/sys/bus/usb/devices";
// Where udev keeps, for every serial port, a link named after the USB socket (the physical
// path through hubs and ports) it hangs on, pointing at its tty.
inline constexpr const char* kSerialByPath = "/dev/serial/by-path";

// The device's USB entries found in sysfs: interfaces (folders "<device>:<config>.<interface>")
// whose device has idVendor 04d9 and idProduct 8008 and whose bInterfaceNumber is 00, whatever
// its USB strings say. An entry's instance name is its folder name, in name order; its friendly
// name is made for the device search: the device's USB strings (manufacturer, product, a "COM"
// in them lowered), preceded by "Holtek 04d9:8008" when they do not say "Holtek", and
// "(COMn)", n the port-table number of its tty (ttyACMx or ttyUSBx), at the end; an interface
// without a tty in the table gets no "(COMn)".
// An entry's details: the USB serial number (the device's "serial" attribute), the port name
// "COMn" of its tty through the port table, and its socket, the link in by_path whose target is
// the interface's tty (the first by name where udev makes more than one). Nothing is opened.
// The folders are constructor arguments so that tests build fake trees.
std::unique_ptr<DeviceRegistry> MakeSysfsDeviceRegistry(
    PortTable table, std::filesystem::path usb_devices = kSysfsUsbDevices,
    std::filesystem::path by_path = kSerialByPath);

}  // namespace qv::platform
