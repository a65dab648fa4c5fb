#pragma once

#include <string>
#include <system_error>

#include "shell/connection_chain.h"

namespace qv::findings {

// Each finding of the diagnosis with its Russian text and the facts it names. Pure.

// How the findings name the port under test: as every message does (PortText: "COM3
// (/dev/ttyACM2)", the device path where the port table has no number for it), but on Windows by
// its COM name alone, which is its device path there.
std::string FindingPortText(bool windows, int number, const std::string& path);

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
