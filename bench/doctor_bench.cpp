// How long the connection diagnosis takes, with this machine's own facts (sysfs, /proc, udev) and
// ports: with no device of ours plugged in (the automatic search's chain ends at USB), with the
// simulated device answering on a pseudo-terminal named by hand, and with the same device silent
// (Identify's tries run out). There is no connection wait: one Identify with its own time-out.
//
//   doctor_bench [RUNS]   (default 20)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/table_serial_platform.h"
#include "shell/connection_diagnosis.h"
#include "sim/pty_device.h"

namespace {

using qv::DiagnosedPort;

void Measure(const char* what, int runs, const DiagnosedPort& choice) {
  std::vector<double> ms;
  std::string code;
  for (int i = 0; i < runs; ++i) {
    qv::platform::TableSerialPlatform ports(qv::platform::PortTable::PosixDefault());
    auto facts = qv::platform::MakeSystemConnectionFacts();
    const auto start = std::chrono::steady_clock::now();
    qv::Finding finding =
        qv::DiagnoseConnection({ports, *facts, qv::platform::SystemClock()}, choice);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    code = finding.code;
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-40s %-14s median %7.1f ms  max %7.1f ms  (%d runs)\n", what, code.c_str(),
              ms[ms.size() / 2], ms.back(), runs);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  Measure("no device (automatic search)", runs, {});
  {
    qv::sim::PtyDevice device;
    if (device.Start()) return 1;
    Measure("device answers (--device PTY)", runs,
            {DiagnosedPort::Kind::kPath, 0, device.SlavePath()});
  }
  {
    qv::sim::FaultPlan silent;
    silent.Add(qv::sim::FaultRule(qv::sim::FaultKind::kSilent));
    qv::sim::PtyDevice device{qv::sim::SimDevice(silent)};
    if (device.Start()) return 1;
    Measure("device silent (--device PTY)", runs,
            {DiagnosedPort::Kind::kPath, 0, device.SlavePath()});
  }
  return 0;
}
