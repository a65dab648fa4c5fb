// The wire trace written from a link on the simulated device, read back with the trace
// parser: what the writer says is what the format (and a replay) reads.

#include "jobs/trace_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <variant>

#include "common/exception.h"
#include "link/KV_RS232.h"
#include "link/device_commands.h"
#include "link/link_texts.h"
#include "platform/error_text.h"
#include "sim/in_process_device.h"
#include "support/recording_messages.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using trace::EventKind;

// A link on the in-process simulated device, traced into a file of its own.
struct TracedLink {
  TracedLink()
      : path(fs::temp_directory_path() /
             (std::string("qv-trace-") +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::error_code ec;
    writer = TraceWriter::Create(path, ec);
    EXPECT_TRUE(writer) << ec.message();
    link.SetObserver(writer.get());
  }
  ~TracedLink() {
    // The file is closed before it is removed: Windows removes no open file.
    link.SetObserver(nullptr);
    writer.reset();
    std::error_code ec;
    fs::remove(path, ec);
  }

  // The events written so far, each as "kind text" or "kind N" for frames (their length).
  std::vector<std::string> Events() {
    std::ifstream in(path, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    trace::ParseResult r = trace::ParseTrace(text);
    if (auto* bad = std::get_if<trace::ParseError>(&r)) {
      ADD_FAILURE() << "line " << bad->line << ": " << bad->reason << "\n" << text;
      return {};
    }
    std::vector<std::string> out;
    for (const trace::Event& e : std::get<trace::Trace>(r).events) {
      std::string line(trace::KindName(e.kind));
      if (e.kind == EventKind::kTx || e.kind == EventKind::kRx) {
        line += ' ' + std::to_string(e.bytes.size());
      } else if (e.kind == EventKind::kPause || e.kind == EventKind::kRetry ||
                 e.kind == EventKind::kEnd) {
        line += ' ' + std::to_string(e.number);
      } else if (!e.text.empty()) {
        line += ' ' + e.text;
      }
      out.push_back(line);
    }
    return out;
  }

  fs::path path;
  std::unique_ptr<TraceWriter> writer;
  sim::InProcessDevice dev;
  test::RecordingMessages messages;
  platform::NullMessagePump pump;
  TKV_RS link{dev.Platform(), messages, dev.clock, pump};
};

TEST(TraceWriter, EveryAttemptWithItsBytesTimeOutsFailuresAndPauses) {
  TracedLink t;
  // Identify: the first attempt unanswered. ReadBlock: every reply cut after 7 bytes.
  t.dev.device.Plan().Add(sim::FaultRule(sim::FaultKind::kSilent, 1, 1));
  t.dev.device.Plan().Add(sim::FaultRule(sim::FaultKind::kTruncate, 3, 3, 7));
  t.writer->Start("quorvane-cli test");
  t.link.SetActive(true);
  device::Identify(t.link);
  uint8_t block[device::kBlockBytes];
  EXPECT_THROW(device::ReadBlock(t.link, 1, block, sizeof block, 500), Exception);
  t.writer->Message(EventKind::kError, texts::kByteTimeout);
  t.link.SetActive(false);
  t.writer->End(1);

  const std::string failed_read[] = {"purge rx tx", "tx 8", "rx 7", "timeout byte",
                                     std::string("fail ") + texts::kByteTimeout};
  std::vector<std::string> expected = {
      "start quorvane-cli test",
      "open " + t.dev.Platform().DevicePath(1),
      "purge rx",
      "purge rx tx",
      "tx 6",
      "timeout reply",
      std::string("fail ") + texts::kNoLink,
      "pause 50",
      "retry 2",
      "purge rx tx",
      "tx 6",
      "rx 9",
  };
  for (int attempt = 1; attempt <= 3; ++attempt) {
    if (attempt > 1) {
      expected.push_back("pause 50");
      expected.push_back("retry " + std::to_string(attempt));
    }
    expected.insert(expected.end(), std::begin(failed_read), std::end(failed_read));
  }
  expected.push_back(std::string("error ") + texts::kByteTimeout);
  expected.push_back("close");
  expected.push_back("end 1");
  EXPECT_EQ(t.Events(), expected);
}

TEST(TraceWriter, AReplyToAnotherCommandIsAcceptedWithAWarning) {
  TracedLink t;
  // The device answers Identify with command byte 05.
  trace::ParseResult r = trace::ParseTrace(
      "quorvane-trace 1\n"
      "0.0 tx 01 6 06 F4 01 00 01 04\n"
      "0.1 rx 05 9 09 F4 01 00 05 21 05 04 D3\n"
      "0.2 end 0\n");
  ASSERT_TRUE(std::holds_alternative<trace::Trace>(r));
  t.dev.device.SetReplay(sim::ReplayScript(std::get<trace::Trace>(r)), false);
  t.link.SetActive(true);
  device::Identity id = device::Identify(t.link);
  EXPECT_EQ(id.type, 0x21);
  t.writer->End(0);
  std::vector<std::string> events = t.Events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2],
            "warn the reply's command byte 05 differs from the request's 01");
}

// A request the driver never took is no request sent: the trace says so, with the system's
// reason, and no reply is said to be missing.
TEST(TraceWriter, AStalledWriteIsTracedAsNotSentWithItsReason) {
  TracedLink t;
  t.dev.Line().write_stall_ms = platform::fake::FakeLine::kNever;
  t.link.SetActive(true);
  t.link.ReplyTimeout = 100;
  t.link.StartRequest(244, 1);
  EXPECT_THROW(t.link.Transact(), Exception);
  t.writer->End(1);
  const std::string failed =
      "write-failed " + platform::ErrorText(std::make_error_code(std::errc::timed_out));
  const std::string fail = std::string("fail ") + texts::kNoLink;
  EXPECT_EQ(t.Events(), (std::vector<std::string>{
                            "open " + t.dev.Platform().DevicePath(1), "purge rx", "purge rx tx",
                            failed, fail, "pause 50", "retry 2", "purge rx tx", failed, fail,
                            "pause 50", "retry 3", "purge rx tx", failed, fail, "end 1"}));
}

TEST(TraceWriter, AFileThatCannotBeWrittenIsRefusedWithTheReason) {
  std::error_code ec;
  EXPECT_FALSE(TraceWriter::Create(fs::path("/nonexistent-folder/t.trace"), ec));
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory) << ec.message();
}

}  // namespace
}  // namespace qv
