#pragma once

#include <string>
#include <system_error>

#include "shell/connection_diagnosis.h"

namespace qv::findings {

// Each finding of the diagnosis with its Russian text and the facts it names. Pure.

// How messages name the port under test: "COM3 (/dev/ttyACM2)" on Linux, "COM5" on Windows, the
// device path where the port table has no number for it.
std::string PortText(bool windows, int number, const std::string& path);

Finding NoUsbDevice(const ChainFacts& chain);
Finding NoDriver(const ChainFacts& chain, const platform::UsbDeviceFacts& device);
Finding NoComNumber(const ChainFacts& chain);
Finding NoAccess(const ChainFacts& chain, const PortUnderTest& port);
// ec: the open's refusal; none when the holders were seen before the open.
Finding Held(const ChainFacts& chain, const PortUnderTest& port, const std::error_code& ec);
Finding ModemManager(const ChainFacts& chain, const PortUnderTest& port);
Finding WrongPort(const ChainFacts& chain, const PortUnderTest& port);
Finding PortError(const ChainFacts& chain, const PortUnderTest& port, const std::error_code& ec);
Finding NoAnswer(const ChainFacts& chain, const PortUnderTest& port, const std::string& failure);
Finding Ok(const ChainFacts& chain, const PortUnderTest& port, const device::Identity& id);

}  // namespace qv::findings
