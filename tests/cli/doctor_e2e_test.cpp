// quorvane-cli doctor run as a person runs it, on the simulated device's pty: the device
// answering, and a silent port that another program holds; only Identify reaches the device, and
// the findings' codes and exit statuses are the ones scripts rely on.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "apps/cli/options.h"
#include "cli_fixture.h"
#include "link/protocol.h"

namespace qv::cli {
namespace {

using nlohmann::json;

class DoctorEndToEnd : public CliEndToEnd {
 protected:
  // The findings of --json, each parsed.
  json Findings(const ChildResult& r) {
    json result = json::parse(r.out, nullptr, false);
    EXPECT_TRUE(result.is_object()) << r.out;
    return result.value("findings", json::array());
  }
  void ExpectOnlyIdentify() {
    EXPECT_EQ(Requests().size(), RequestsFor(device::kIdentify).size())
        << "a request but Identify reached the device";
  }
};

TEST_F(DoctorEndToEnd, ADeviceThatAnswersIsOkWithItsTypeAndVersion) {
  StartDevice();
  ChildResult r = OnDevice({"--json", "doctor"});
  EXPECT_EQ(r.exit_code, kExitOk) << r.err;
  json findings = Findings(r);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0]["code"], "ok");
  EXPECT_EQ(findings[0]["facts"]["type"], "0x21");
  EXPECT_EQ(findings[0]["facts"]["version"], "0x0405");
  EXPECT_NE(r.err.find("МК отвечает"), std::string::npos) << "the sentence goes to stderr";
  ExpectOnlyIdentify();
}

// The simulator keeps its pty's own end open, as a terminal program left open on a port would:
// where nothing answers, the program that holds the port is named, by its pid and command line.
TEST_F(DoctorEndToEnd, ASilentPortThatAnotherProgramHoldsNamesItWithExitOneAndABundle) {
  StartDevice({"--fault", "silent"});
  ChildResult r = OnDevice({"doctor", "--bundle", "report.zip"});
  EXPECT_EQ(r.exit_code, kExitFailed) << r.err;
  EXPECT_EQ(r.out.rfind("held\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("  command: " + std::string(kDevsim) + " --log --fault silent\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(fs::exists(dir_ / "report.zip"));
  EXPECT_FALSE(Requests().empty());
  ExpectOnlyIdentify();
}

}  // namespace
}  // namespace qv::cli
