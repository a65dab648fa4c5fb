// doctor run in this process against the simulated device on a pseudo-terminal, the system's
// facts given by the test: its report, its JSON and its bundle.

#include "apps/cli/doctor_command.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <sstream>

#include "apps/cli/json_result.h"
#include "platform/clock.h"
#include "platform/fake/fake_connection_facts.h"
#include "shell/temp_dir.h"
#include "sim/pty_device.h"

namespace qv::cli {
namespace {

// Starts a device on a pseudo-terminal, maps COM2 to it in the ini and lists one USB device on the
// same path in the facts. A test can change the facts before calling Run.
struct Doctor {
  Doctor() {
    EXPECT_FALSE(device.Start());
    test::WriteBytes(dir / "quorvane.ini", "[Ports]\r\nCOM2=" + device.SlavePath() + "\r\n");
    facts.devices = {{"1-2", true, "cdc_acm", device.SlavePath(), 0, ""}};
  }
  // Runs doctor; with a result to fill, as --json runs it.
  int Run(const Options& options, CommandResult* json = nullptr) {
    Environment env{out,
                    err,
                    in,
                    false,
                    false,
                    platform::SystemClock(),
                    interrupted,
                    dir / "quorvane.ini",
                    {},
                    {},
                    dir / "safety-copies"};
    // With a result to fill, the report text goes to stderr, as the JSON test checks.
    env.json_on_stdout = json != nullptr;
    CommandResult ignored;
    CheckedInput input;
    JobPlan plan;
    // Without --json, RunDoctor still gets a result to fill, which is then thrown away.
    plan.result = json ? json : &ignored;
    plan.input = &input;
    return RunDoctor(options, env, plan, facts);
  }
  sim::PtyDevice device;
  test::TempDir dir;
  platform::fake::FakeConnectionFacts facts;
  std::ostringstream out, err;
  std::istringstream in;
  std::atomic<bool> interrupted{false};
};

TEST(DoctorCommand, ReportsTheDeviceAnsweringOnStdoutWithExitZero) {
  Doctor d;
  EXPECT_EQ(d.Run({}), kExitOk);
  EXPECT_EQ(d.out.str(), "ok\nМК отвечает на порту COM2 (" + d.device.SlavePath() +
                             "): тип 0x21, версия 0x0405.\n  port: " + d.device.SlavePath() +
                             "\n  com: COM2\n  type: 0x21\n  version: 0x0405\n");
  EXPECT_EQ(d.err.str(), "");
}

TEST(DoctorCommand, AnyOtherFindingIsExitOneAndJsonCarriesTheFindings) {
  Doctor d;
  // With no USB device listed, the no-usb-device finding comes first and the exit is 1, even
  // though the device would answer.
  d.facts.devices.clear();
  CommandResult result;
  EXPECT_EQ(d.Run({}, &result), kExitFailed);
  ASSERT_TRUE(result.findings);
  EXPECT_EQ((*result.findings)[0]["code"], "no-usb-device");
  EXPECT_EQ((*result.findings)[0]["facts"]["usb_ids"], "04d9:8008");
  EXPECT_EQ(d.out.str(), "") << "with --json the text goes to stderr";
  EXPECT_EQ(d.err.str().rfind("no-usb-device\n", 0), 0u);
}

TEST(DoctorCommand, TheBundleIsWrittenWholeOrNotAtAll) {
  Doctor d;
  Options options;
  options.bundle_file = (d.dir / "report.zip").string();
  EXPECT_EQ(d.Run(options), kExitOk);
  // unzip -tq tests every entry of the archive; exit status 0 means the bundle is whole.
  int status = std::system(("unzip -tq '" + options.bundle_file + "' >/dev/null").c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(d.out.str().find("Отчёт для службы поддержки сохранён: " + options.bundle_file),
            std::string::npos);

  Doctor full;
  // The bundle's folder does not exist, so the write fails while the device check itself passes.
  options.bundle_file = (full.dir / "no such folder" / "report.zip").string();
  EXPECT_EQ(full.Run(options), kExitFailed) << "the device answered, the bundle failed";
  EXPECT_EQ(full.err.str().rfind(
                "quorvane-cli: cannot write the bundle " + options.bundle_file + ": ", 0),
            0u)
      << full.err.str();
  // A failed bundle leaves nothing behind, not even its folder.
  EXPECT_FALSE(std::filesystem::exists(full.dir / "no such folder"));
}

}  // namespace
}  // namespace qv::cli
