// The walk from USB to the device's answer: each broken link found from the facts alone, then the
// whole diagnosis on a real pseudo-terminal served by the simulated device.

#include "shell/connection_diagnosis.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/clock.h"
#include "platform/fake/fake_connection_facts.h"
#include "platform/table_serial_platform.h"
#include "sim/pty_device.h"

namespace qv {
namespace {

using Kind = DiagnosedPort::Kind;

// Turns the finding's facts into a map for lookup by name; if a name repeats, std::map's range
// constructor keeps its first value.
std::map<std::string, std::string> FactsOf(const Finding& f) {
  return {f.facts.begin(), f.facts.end()};
}

// The fields line up with the facts the kNoDriver cases expect: instance "1-2", interface 00
// present, the driver, the port, problem code 0 and an empty problem source.
platform::UsbDeviceFacts Device(std::string port, std::string driver = "cdc_acm") {
  return {"1-2", true, std::move(driver), std::move(port), 0, ""};
}

// A present port opened by the user "engineer"; device_port says whether it is the device's own
// port, and cases set it false for a port chosen elsewhere.
PortUnderTest Port(std::string path, int number, bool device_port = true) {
  PortUnderTest port;
  port.path = std::move(path);
  port.number = number;
  port.device_port = device_port;
  port.present = true;
  port.access.user = "engineer";
  return port;
}

// A chain whose device sits on COM1 (/dev/ttyACM0), looked at through the automatic search.
ChainFacts Healthy() {
  // Device, port table number and port under test all agree on /dev/ttyACM0 as COM1, so
  // FindingBeforeOpening has nothing to report until a case changes one fact.
  ChainFacts chain;
  chain.devices = {Device("/dev/ttyACM0")};
  chain.device_port = "/dev/ttyACM0";
  chain.device_number = 1;
  chain.port = Port("/dev/ttyACM0", 1);
  return chain;
}

struct Case {
  const char* what;
  // Applied to a fresh copy of Healthy(), so each case starts from the unbroken chain.
  std::function<void(ChainFacts&)> change;
  const char* code;                                // nullptr: the walk reaches the port's open
  std::vector<std::string> in_message;             // parts the message must carry
  std::map<std::string, std::string> facts_shown;  // facts it must name
};

// An ASSERT failing here returns only from this helper; the test itself goes on.
void ExpectShows(const Finding& finding, const Case& c) {
  for (const std::string& part : c.in_message)
    EXPECT_NE(finding.message.find(part), std::string::npos) << part << " in " << finding.message;
  std::map<std::string, std::string> facts = FactsOf(finding);
  for (const auto& [name, value] : c.facts_shown) {
    // The count check must come first: operator[] would insert an empty value for a missing fact,
    // and cases that expect "" (driver, ID_MM_DEVICE_IGNORE) would then pass without the fact
    // being present.
    ASSERT_TRUE(facts.count(name)) << name;
    EXPECT_EQ(facts[name], value) << name;
  }
}

TEST(ConnectionDiagnosis, EachLinkBeforeTheOpenIsFoundFromTheFacts) {
  const Case cases[] = {
      {"nothing broken", [](ChainFacts&) {}, nullptr, {}, {}},
      {"no device on USB",
       [](ChainFacts& c) { c = {}; },
       finding_code::kNoUsbDevice,
       {"04d9:8008", "кабель передаёт данные", "другому USB-разъёму"},
       {{"usb_ids", "04d9:8008"}}},
      {"Linux: no driver bound to interface 00",
       [](ChainFacts& c) {
         // The device is on USB but no driver and no port are bound, so no COM number or port can
         // be found.
         c.devices = {Device("", "")};
         c.device_port.clear();
         c.device_number = 0;
         c.port.reset();
       },
       finding_code::kNoDriver,
       {"cdc_acm", "modprobe"},
       {{"instance", "1-2"}, {"interface_00", "yes"}, {"driver", ""}}},
      {"Windows: problem 28, no driver installed",
       [](ChainFacts& c) {
         c.windows = true;
         // Windows devices carry a Configuration Manager problem code; 28 gets its own advice
         // about the driver package.
         c.devices = {{"7&1a2b&0&0000", true, "", "", 28, "configuration manager"}};
         c.device_port.clear();
         c.port.reset();
       },
       finding_code::kNoDriver,
       {"код проблемы 28", "Windows 7 и 8.1", "quorvane-usb.inf"},
       {{"problem_code", "28"}, {"problem_source", "configuration manager"}}},
      {"Windows: another problem is named by its number",
       [](ChainFacts& c) {
         c.windows = true;
         c.devices = {{"7&1a2b&0&0000", true, "usbser", "", 10, "registry"}};
         c.device_port.clear();
         c.port.reset();
       },
       finding_code::kNoDriver,
       {"код проблемы 10", "диспетчер устройств"},
       {{"problem_code", "10"}, {"driver", "usbser"}}},
      {"Linux: a tty the port table has no number for",
       [](ChainFacts& c) {
         // Number 0 here means the port table has no COMn entry for this tty, and the advice names
         // the [Ports] line to add.
         c.device_port = "/dev/ttyACM40";
         c.device_number = 0;
         c.port.reset();
       },
       finding_code::kNoComNumber,
       {"[Ports]", "COMn=/dev/ttyACM40"},
       {{"device_port", "/dev/ttyACM40"}}},
      {"no access, the udev rule missing",
       [](ChainFacts& c) {
         // Access is refused, and the finding blames the missing udev rule.
         c.port->access.may_open = false;
         c.port->udev_rule_installed = false;
       },
       finding_code::kNoAccess,
       {"COM1 (/dev/ttyACM0)", "engineer", "правило udev", "apt-get install quorvane-cli"},
       {{"udev_rule", "missing"}, {"user", "engineer"}}},
      {"no access, not at the seat and not in the group",
       [](ChainFacts& c) {
         c.port->access.may_open = false;
         // The group is named but the user is not in it and has no seat access, so the advice is
         // the usermod line for that group and user.
         c.port->access.group = "dialout";
       },
       finding_code::kNoAccess,
       {"sudo usermod -aG dialout engineer"},
       {{"group", "dialout"}, {"in_group", "no"}, {"seat_access", "no"}}},
      {"another program has the port: the open decides",
       [](ChainFacts& c) {
         // Holders and ModemManager are not judged before opening; only a failed open or a silent
         // device makes them the cause.
         c.port->holders = {{4242, "minicom -D /dev/ttyACM0"}};
         c.port->modem_manager_runs = true;
       },
       nullptr,
       {},
       {}},
      {"a port chosen by hand that is not the device's",
       [](ChainFacts& c) {
         c.choice = {Kind::kNumber, 3, {}};
         // A hand-chosen COM3 that is not the device's port is reported before it is opened,
         // naming both ports.
         c.port = Port("/dev/ttyACM2", 3, false);
       },
       finding_code::kWrongPort,
       {"Выбран порт COM3 (/dev/ttyACM2)", "МК подключён к COM1 (/dev/ttyACM0)"},
       {{"chosen_com", "COM3"}, {"device_com", "COM1"}, {"device_port", "/dev/ttyACM0"}}},
      {"Windows: COM3 chosen, the device on COM7",
       [](ChainFacts& c) {
         c.windows = true;
         c.choice = {Kind::kNumber, 3, {}};
         c.devices = {Device("COM7", "usbser")};
         c.device_port = "COM7";
         c.device_number = 7;
         // On Windows the message names COMn alone, not the device path.
         c.port = Port("\\\\?\\COM3", 3, false);
       },
       finding_code::kWrongPort,
       {"Выбран порт COM3, но МК подключён к COM7", "Выберите порт COM7"},
       {{"chosen_com", "COM3"}, {"device_com", "COM7"}}},
      {"Windows: the probe finds the port another program has",
       [](ChainFacts& c) {
         c.windows = true;
         c.port->present = false;
         // A probe refused as busy on Windows is reported as held, since no holder list is
         // available there.
         c.port->probe_error = std::make_error_code(std::errc::device_or_resource_busy);
       },
       finding_code::kHeld,
       {"занят другой программой (Windows не сообщает, какой)"},
       {{"port", "/dev/ttyACM0"}}},
      {"a port chosen by hand that is absent, no device on USB",
       [](ChainFacts& c) {
         // With nothing on USB, the absent hand-chosen port is reported as no USB device rather
         // than as a wrong port, though the COM number is still shown.
         c = {};
         c.choice = {Kind::kNumber, 3, {}};
         c.port = Port("/dev/ttyACM2", 3, false);
         c.port->present = false;
       },
       finding_code::kNoUsbDevice,
       {"04d9:8008"},
       {{"com", "COM3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChainFacts chain = Healthy();
    c.change(chain);
    std::optional<Finding> finding = FindingBeforeOpening(chain);
    if (!c.code) {
      // gtest evaluates the streamed message only when the check fails, so finding-> is
      // dereferenced only when a finding exists.
      EXPECT_FALSE(finding) << finding->code;
      continue;
    }
    ASSERT_TRUE(finding);
    EXPECT_EQ(finding->code, c.code);
    for (const std::string& part : c.in_message)
      EXPECT_NE(finding->message.find(part), std::string::npos)
          << part << " in " << finding->message;
    std::map<std::string, std::string> facts = FactsOf(*finding);
    for (const auto& [name, value] : c.facts_shown) {
      ASSERT_TRUE(facts.count(name)) << name;
      EXPECT_EQ(facts[name], value) << name;
    }
  }
}

// Another program that has the port, or ModemManager free to probe the device, is what broke the
// link only when the device does not answer or the port does not open; a device that answers
// all the same is ok (the simulator keeps its own pty open).
TEST(ConnectionDiagnosis, WhatKeptTheDeviceFromAnsweringIsNamed) {
  const Case cases[] = {
      {"held by a terminal program",
       [](ChainFacts& c) {
         c.port->holders = {{4242, "minicom -D /dev/ttyACM0"}};
       },
       finding_code::kHeld,
       {"minicom -D /dev/ttyACM0 (pid 4242)", "Закройте её"},
       {{"pid", "4242"}, {"command", "minicom -D /dev/ttyACM0"}}},
      {"held by ModemManager itself",
       [](ChainFacts& c) {
         c.port->holders = {{611, "/usr/sbin/ModemManager"}};
         c.port->modem_manager_runs = true;
       },
       finding_code::kModemManager,
       {"ModemManager", "systemctl stop ModemManager"},
       {{"pid", "611"}}},
      {"ModemManager runs and the device is not marked",
       [](ChainFacts& c) { c.port->modem_manager_runs = true; },
       finding_code::kModemManager,
       {"quorvane-cli"},
       {{"modem_manager", "runs"}, {"ID_MM_DEVICE_IGNORE", ""}}},
      {"ModemManager runs but leaves the marked device alone",
       [](ChainFacts& c) {
         c.port->modem_manager_runs = true;
         c.port->modem_manager_ignores = true;
       },
       nullptr,
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChainFacts chain = Healthy();
    c.change(chain);
    // None of these facts stop the walk before the port is opened.
    EXPECT_FALSE(FindingBeforeOpening(chain));
    // A device that answers Identify is Ok whatever holds the port or probes it.
    EXPECT_TRUE(FindingAfterIdentify(chain, {{}, device::Identity{0x21, 0x0405}, ""}).Ok());
    // The outcome holds the open's error, the identity if one came, and the exchange's error text;
    // with no answer, a case without a cause to blame falls back to kNoAnswer.
    Finding finding = FindingAfterIdentify(chain, {{}, std::nullopt, "RS232. Ошибка обмена.(0)"});
    EXPECT_EQ(finding.code, c.code ? c.code : finding_code::kNoAnswer);
    ExpectShows(finding, c);
  }
  ChainFacts held = Healthy();
  held.port->holders = {{4242, "screen /dev/ttyACM0"}};
  // The open itself failing as busy is blamed on the listed holder, named with its command and
  // pid.
  Finding refused = FindingAfterIdentify(
      held, {std::make_error_code(std::errc::device_or_resource_busy), std::nullopt, ""});
  EXPECT_EQ(refused.code, finding_code::kHeld);
  EXPECT_NE(refused.message.find("screen /dev/ttyACM0 (pid 4242)"), std::string::npos);
}

TEST(ConnectionDiagnosis, TheOpenAndTheAnswerAreTheLastLinks) {
  struct After {
    const char* what;
    Kind choice;
    bool devices;
    IdentifyOutcome outcome;
    const char* code;
    const char* in_message;
  };
  const After cases[] = {
      {"the device answers",
       Kind::kAuto,
       true,
       {{}, device::Identity{0x21, 0x0405}, ""},
       finding_code::kOk,
       "тип 0x21, версия 0x0405"},
      {"another program took the port meanwhile",
       Kind::kAuto,
       true,
       {std::make_error_code(std::errc::device_or_resource_busy), {}, ""},
       finding_code::kHeld,
       "занят другой программой"},
      {"the open is refused to this user",
       Kind::kAuto,
       true,
       {std::make_error_code(std::errc::permission_denied), {}, ""},
       finding_code::kNoAccess,
       "нельзя его открыть"},
      {"the open fails otherwise",
       Kind::kAuto,
       true,
       {std::make_error_code(std::errc::io_error), {}, ""},
       finding_code::kPortError,
       "не открывается"},
      {"nothing answers Identify",
       Kind::kAuto,
       true,
       {{}, std::nullopt, "RS232. Ошибка обмена.(0)"},
       finding_code::kNoAnswer,
       "прошивка, а не загрузчик"},
      {"a port named by hand is silent and no device is on USB",
       Kind::kPath,
       false,
       {{}, std::nullopt, "RS232. Ошибка обмена.(0)"},
       finding_code::kNoUsbDevice,
       "04d9:8008"},
  };
  for (const After& c : cases) {
    SCOPED_TRACE(c.what);
    ChainFacts chain = Healthy();
    chain.choice.kind = c.choice;
    // No devices on USB changes the verdict only when the port was named by hand.
    if (!c.devices) chain.devices.clear();
    Finding finding = FindingAfterIdentify(chain, c.outcome);
    EXPECT_EQ(finding.code, c.code);
    EXPECT_NE(finding.message.find(c.in_message), std::string::npos) << finding.message;
    // Every verdict after the open reports the port it used.
    EXPECT_EQ(FactsOf(finding)["port"], "/dev/ttyACM0");
  }
  Finding ok = FindingAfterIdentify(Healthy(), {{}, device::Identity{0x21, 0x0405}, ""});
  // Identity{0x21, 0x0405} is reported as "0x21" and "0x0405", keeping the version's leading zero.
  EXPECT_EQ(FactsOf(ok)["type"], "0x21");
  EXPECT_EQ(FactsOf(ok)["version"], "0x0405");
  // The exchange's error text is carried over unchanged as the "error" fact.
  EXPECT_EQ(FactsOf(FindingAfterIdentify(Healthy(), {{}, {}, "RS232. Ошибка обмена.(0)"}))["error"],
            "RS232. Ошибка обмена.(0)");
}

// The whole diagnosis against the simulated device on a pseudo-terminal that the USB listing
// names as the device's port: it answers, or (silent) it does not, and a port chosen by hand
// elsewhere is named without being opened.
struct PtyChain {
  // Start() returns a false value on success; COM2 is the simulator's pty slave and COM5 is
  // /dev/null, and the USB listing names the slave as the device's port.
  explicit PtyChain(sim::FaultPlan plan = {}) : device(sim::SimDevice(std::move(plan))) {
    EXPECT_FALSE(device.Start());
    table.SetPath(2, device.SlavePath());
    table.SetPath(5, "/dev/null");
    facts.devices = {Device(device.SlavePath())};
  }
  Finding Diagnose(DiagnosedPort choice) {
    platform::TableSerialPlatform ports(table);
    // A fresh TableSerialPlatform over the table for each call, with the real clock.
    return DiagnoseConnection({ports, facts, platform::SystemClock()}, choice);
  }
  sim::PtyDevice device;
  platform::PortTable table;
  platform::fake::FakeConnectionFacts facts;
};

TEST(ConnectionDiagnosis, OnAPtyTheDeviceAnswersOrStaysSilentWithinASecond) {
  {
    PtyChain chain;
    Finding found = chain.Diagnose({});
    EXPECT_EQ(found.code, finding_code::kOk) << found.message;
    // The automatic search maps the device's port through the table to COM2.
    EXPECT_EQ(FactsOf(found)["com"], "COM2");
    // Exactly one request reaches the simulator, so the diagnosis sends Identify alone.
    EXPECT_EQ(chain.device.With([](auto& d) { return d.Model().Log().size(); }), 1u)
        << "one request, Identify";
  }
  {
    PtyChain chain(sim::FaultPlan{}.Add(sim::FaultRule(sim::FaultKind::kSilent)));
    platform::Clock& clock = platform::SystemClock();
    const int64_t started = clock.NowMs();
    Finding found = chain.Diagnose({});
    EXPECT_EQ(found.code, finding_code::kNoAnswer) << found.message;
    // Measured on the real clock: the silent device must be given up on within a second.
    EXPECT_LT(clock.NowMs() - started, 1000);
  }
  {
    // This system's own facts: the simulator keeps its pty's slave open, which breaks nothing.
    sim::PtyDevice device;
    ASSERT_FALSE(device.Start());
    // An empty port table and the host's real facts; the port is chosen by path, so no COM number
    // is needed.
    platform::TableSerialPlatform ports(platform::PortTable{});
    auto facts = platform::MakeSystemConnectionFacts();
    Finding found = DiagnoseConnection({ports, *facts, platform::SystemClock()},
                                       {Kind::kPath, 0, device.SlavePath()});
    EXPECT_EQ(found.code, finding_code::kOk) << found.message;
  }
  {
    PtyChain chain;
    Finding found = chain.Diagnose({Kind::kNumber, 5, {}});
    EXPECT_EQ(found.code, finding_code::kWrongPort) << found.message;
    // An empty log shows that no request was sent, so COM5 was reported as the wrong port without
    // being opened.
    EXPECT_EQ(chain.device.With([](auto& d) { return d.Model().Log().size(); }), 0u);
  }
}

}  // namespace
}  // namespace qv
