#pragma once

#include <optional>

#include "shell/connection_chain.h"

namespace qv {

namespace platform {
class Clock;
class SerialPlatform;
}  // namespace platform

// The walk from USB to the port, stopping at the first broken link: nothing when every link up
// to the port's open holds. Pure.
std::optional<Finding> FindingBeforeOpening(const ChainFacts& facts);
// The last links: the open and the device's answer, and, when it does not answer, what kept it
// from answering (another program that has the port, ModemManager). Pure.
Finding FindingAfterIdentify(const ChainFacts& facts, const IdentifyOutcome& outcome);

// What the diagnosis works with: the program's serial ports (their numbers and paths), the
// system's facts and the clock of the link's time-outs.
struct DiagnosisDeps {
  platform::SerialPlatform& ports;
  platform::ConnectionFacts& facts;
  platform::Clock& clock;
};

// Gathers the facts, walks the chain and, when it holds up to the port, opens the port and sends
// one Identify (the link's own time-out and tries, well under a second): no other request, and
// nothing is written anywhere. A failure of the diagnosis itself raises.
Finding DiagnoseConnection(const DiagnosisDeps& deps, const DiagnosedPort& choice);

}  // namespace qv
