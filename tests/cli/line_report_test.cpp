// What the operator of a production line reads: a status line per device and the line's summary,
// and the line's exit status.

#include "apps/cli/line_report.h"

#include <gtest/gtest.h>

#include "apps/cli/cli_options.h"

namespace qv::cli {
namespace {

TEST(LineReport, AStatusLinePerDeviceWithTheRunningCount) {
  PortRow com1;
  com1.number = 1;
  com1.path = "/dev/ttyACM0";
  PortRow socket;
  socket.path = "/dev/pts/4";
  socket.socket = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0";
  struct Case {
    DeviceReport report;
    std::string line;
  };
  // The outcome comes from the exit status: ok is done, failed is FAILED and cancelled is stopped.
  // With compared set, ok becomes same and failed becomes DIFFERS. A usage exit still prints
  // FAILED with its message.
  const Case cases[] = {
      {{3, com1, device::Identity{0x21, 0x0405}, kExitOk, "Настройки сохранены в файл a.prmz",
        1449},
       "device 3, COM1 (/dev/ttyACM0), type=0x21 version=0x0405, 1.4 s: done: Настройки "
       "сохранены в файл a.prmz; "},
      {{4, socket, device::Identity{0x21, 0x0405}, kExitFailed, "Ошибка адресации (1).", 61250},
       "device 4, /dev/pts/4, type=0x21 version=0x0405, 61.3 s: FAILED: Ошибка адресации (1).; "},
      {{5, com1, std::nullopt, kExitFailed, "RS232. Нет связи.", 30000},
       "device 5, COM1 (/dev/ttyACM0), 30.0 s: FAILED: RS232. Нет связи.; "},
      {{6, com1, device::Identity{0x21, 0x0405}, kExitOk, "", 12},
       "device 6, COM1 (/dev/ttyACM0), type=0x21 version=0x0405, 0.0 s: done; "},
      {{7, com1, std::nullopt, kExitCancelled, "", 800},
       "device 7, COM1 (/dev/ttyACM0), 0.8 s: stopped; "},
      {{8, com1, device::Identity{0x21, 0x0405}, kExitOk, "", 80, /*compared=*/true},
       "device 8, COM1 (/dev/ttyACM0), type=0x21 version=0x0405, 0.1 s: same; "},
      {{9, com1, device::Identity{0x21, 0x0405}, kExitFailed, "", 80, /*compared=*/true},
       "device 9, COM1 (/dev/ttyACM0), type=0x21 version=0x0405, 0.1 s: DIFFERS; "},
      {{10, com1, std::nullopt, kExitUsage, "RS232. Нет связи.", 80, /*compared=*/true},
       "device 10, COM1 (/dev/ttyACM0), 0.1 s: FAILED: RS232. Нет связи.; "},
  };
  LineTally tally;
  for (const Case& c : cases) {
    // Count runs before the line is built, so each line's counts already include its own device.
    tally.Count(c.report.exit_status);
    EXPECT_EQ(DeviceStatusLine(c.report, tally), c.line + std::to_string(tally.done) + " done, " +
                                                     std::to_string(tally.failed) + " failed");
  }
  // Done counts devices 3, 6 and 8. Failed counts devices 4, 5, 7, 9 and 10, which includes the
  // cancelled and usage exits.
  EXPECT_EQ(tally.devices, 8u);
  EXPECT_EQ(tally.done, 3u);
  EXPECT_EQ(tally.failed, 5u) << "a job that Ctrl-C stopped was not done, a device that differs "
                                 "is counted with those that failed";
}

// The LineTally fields are, in order, devices, done, failed, unwritten journal records and
// interrupted. The pace is elapsed time over devices, so 62300 / 5 = 12460 ms prints as 12.5 s;
// with no devices the pace is left out. A count of one takes the singular.
TEST(LineReport, SummaryAndExitStatus) {
  struct Case {
    LineTally tally;
    int64_t elapsed_ms;
    std::string summary;
    int exit_status;
  };
  // For the exit status, an interruption wins over failures and gives cancelled. Otherwise any
  // failed device or unwritten record gives failed, as in the third case, which has no failed
  // device. Everything else is ok.
  const Case cases[] = {
      {{5, 5, 0, 0, false},
       62300,
       "line ended: 5 devices, 5 done, 0 failed, 12.5 s per device, 62.3 s in all",
       kExitOk},
      {{3, 2, 1, 0, false},
       9000,
       "line ended: 3 devices, 2 done, 1 failed, 3.0 s per device, 9.0 s in all",
       kExitFailed},
      {{1, 1, 0, 1, false},
       2000,
       "line ended: 1 device, 1 done, 0 failed, 2.0 s per device, 2.0 s in all; 1 record could "
       "not be written to the journal",
       kExitFailed},
      {{2, 1, 1, 0, true},
       4000,
       "line stopped with Ctrl-C: 2 devices, 1 done, 1 failed, 2.0 s per device, 4.0 s in all",
       kExitCancelled},
      {{0, 0, 0, 0, true},
       1500,
       "line stopped with Ctrl-C: 0 devices, 0 done, 0 failed, 1.5 s in all",
       kExitCancelled},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LineSummaryLine(c.tally, c.elapsed_ms), c.summary);
    EXPECT_EQ(LineExitStatus(c.tally), c.exit_status) << c.summary;
  }
}

}  // namespace
}  // namespace qv::cli
