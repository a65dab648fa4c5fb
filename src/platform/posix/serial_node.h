#pragma once

#include <filesystem>

namespace qv::platform {

// Where Linux describes each character device by its numbers, as "<major>:<minor>".
inline constexpr const char* kSysfsCharDevices = "/sys/dev/char";

// Whether the character device major:minor is a port of a serial driver, told from sysfs alone,
// without opening it:
// - a pseudo-terminal's slave (majors 136..143, the kernel's pty driver), as the simulator and
//   the tests use: devpts gives them no sysfs entry, and they carry bytes like any serial line;
// - a tty whose sysfs entry has a device link, that is a driver's port (ttyACM, ttyUSB, ttyS),
//   unless its "type" says no UART is there (0: the serial core's empty port slots). Virtual
//   consoles, /dev/tty and /dev/console have no device link; other devices are no tty at all.
// Without sysfs (a chroot) nothing can be told and every character device counts; its open then
// decides. The folder is an argument so that tests build a fake tree.
bool IsSerialDriverDevice(unsigned major, unsigned minor,
                          const std::filesystem::path& char_devices = kSysfsCharDevices);

}  // namespace qv::platform
