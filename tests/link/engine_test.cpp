#include <gtest/gtest.h>

#include <string>

#include "common/exception.h"
#include "link/link_texts.h"
#include "support/link_fixture.h"

namespace qv {
namespace {

using platform::fake::FakeLine;
using platform::fake::FunctionPeer;
using test::MakeReply;

std::string FailureOf(TKV_RS& link) {
  try {
    link.Transact();
  } catch (const Exception& e) {
    return e.what();
  }
  return "(no failure)";
}

// The system's error code that the failure of Transact carries.
std::error_code CodeOfFailure(TKV_RS& link) {
  try {
    link.Transact();
  } catch (const Exception& e) {
    return e.Code();
  }
  return std::make_error_code(std::errc::invalid_argument);
}

class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    f.link->SetActive(true);
    ASSERT_TRUE(f.link->PortOpen);
    f.link->ReplyTimeout = 100;
    f.link->StartRequest(244, 1);
  }
  // Every request is answered by `reply(attempt)` delivered `delay` ms after the write.
  template <typename Reply>
  void Answer(Reply reply, int64_t delay = 1) {
    peer = std::make_unique<FunctionPeer>(
        [this, reply, delay](const std::vector<uint8_t>&, int64_t now, FakeLine& line) {
          line.Deliver(now + delay, reply(++attempts));
        });
    f.Line().SetPeer(peer.get());
  }

  test::LinkFixture f;
  std::unique_ptr<FunctionPeer> peer;
  int attempts = 0;
};

TEST_F(Engine, SilentDeviceFailsAfterThreeWaitsAndTwoPauses) {
  EXPECT_EQ(FailureOf(*f.link), texts::kNoLink);
  // Each wait ends at the first millisecond past its 100 ms deadline; 50 ms pauses between.
  EXPECT_EQ(f.Line().write_times, (std::vector<int64_t>{0, 151, 302}));
  EXPECT_EQ(f.clock.NowMs(), 403);
  const std::vector<uint8_t> identify = {0x06, 0xF4, 0x01, 0x00, 0x01, 0x04};
  for (const auto& w : f.Line().writes)
    EXPECT_EQ(w, identify) << "the same sealed bytes resent";
  EXPECT_EQ(f.Line().rx_purges, 1 + 3) << "one purge at open, one before each send";
  EXPECT_EQ(f.Line().tx_purges, 3);
}

TEST_F(Engine, TransmissionAllowanceRoundsHalfToEven) {
  struct Case {
    uint32_t baud;
    int tx_length;
    int64_t allowance;
  };
  const Case cases[] = {{19200, 5, 2}, {19200, 7, 4}, {115200, 5, 0}, {9600, 38, 38}};
  for (const auto& c : cases) {
    f.link->BaudRate = c.baud;
    f.link->TxLength = c.tx_length;
    EXPECT_EQ(f.link->TransmissionAllowance(), c.allowance) << c.baud << " baud, " << c.tx_length;
  }
}

TEST_F(Engine, FirstByteDeadlineIncludesTheAllowance) {
  // 9600 baud, a request of 38 bytes before its checksum: 100 + 38 ms for the first byte.
  f.link->SetBaudRate(9600);
  f.link->StartRequest(244, 1);
  while (f.link->TxLength < 38)
    f.link->PutByte(0);
  struct Case {
    int64_t delay;
    bool answered;
  };
  // A byte is still taken when it arrives in the millisecond the wait ends (139); not after.
  for (auto c : {Case{138, true}, Case{139, true}, Case{140, false}}) {
    attempts = 0;
    Answer([](int) { return MakeReply(1, {0x21, 0x05, 0x04}); }, c.delay);
    int64_t start = f.clock.NowMs();
    std::string failure = FailureOf(*f.link);
    EXPECT_EQ(failure == "(no failure)", c.answered) << "delay " << c.delay << ": " << failure;
    if (!c.answered) {
      EXPECT_EQ(f.Line().write_times.back() - start, 2 * (139 + 50));
    }
  }
}

TEST_F(Engine, LengthBelowSixFailsAtOnceAndIsRetried) {
  Answer([](int) { return std::vector<uint8_t>{0x05, 0xF4, 0x01, 0x00, 0x01, 0x05}; });
  EXPECT_EQ(FailureOf(*f.link), texts::kNoLink);
  EXPECT_EQ(f.Line().write_times, (std::vector<int64_t>{0, 51, 102}));
}

TEST_F(Engine, TruncatedReplyFailsJustOver200msAfterItsLastByte) {
  Answer([](int) {
    auto r = MakeReply(1, {0x21, 0x05, 0x04});
    r.resize(4);
    return r;
  });
  EXPECT_EQ(FailureOf(*f.link), texts::kByteTimeout);
  // Last byte at 1, deadline 201, failure seen at 202; then 50 ms pause.
  EXPECT_EQ(f.Line().write_times, (std::vector<int64_t>{0, 252, 504}));
}

TEST_F(Engine, ReplyChecksTable) {
  struct Case {
    const char* name;
    std::vector<uint8_t> reply;
    std::string failure;
  };
  auto bad_sum = MakeReply(1, {0x21});
  bad_sum.back() ^= 1;
  const Case cases[] = {
      {"wrong checksum", bad_sum, texts::kChecksumError},
      {"address and header word zero", test::MakeFrame({0, 0, 0, 1, 0x21}), texts::kHeaderError},
      {"busy", MakeReply(255, {}), texts::kBusy},
      {"another address and command", test::MakeFrame({0x10, 0x01, 0x00, 0x09, 0x21}),
       "(no failure)"},
  };
  for (const auto& c : cases) {
    attempts = 0;
    Answer([&c](int) { return c.reply; });
    EXPECT_EQ(FailureOf(*f.link), c.failure) << c.name;
    int expected_attempts = c.failure == "(no failure)" ? 1 : 3;
    EXPECT_EQ(attempts, expected_attempts) << c.name;
  }
}

TEST_F(Engine, RetrySucceedsAndLeavesReadPositionAtPayload) {
  Answer([](int attempt) {
    return attempt < 3 ? MakeReply(255) : MakeReply(1, {0x21, 0x05, 0x04});
  });
  f.link->Transact();
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(f.link->RxIndex, 5);
  EXPECT_EQ(f.link->GetByte(), 0x21);
  EXPECT_EQ(f.link->GetWord(), 0x0405);
}

TEST_F(Engine, SurplusBytesAreAcceptedAndDiscardedBeforeTheNextSend) {
  Answer([](int) {
    auto r = MakeReply(1, {0x21});
    r.insert(r.end(), {0xAA, 0xBB, 0xCC});
    return r;
  });
  f.link->Transact();
  EXPECT_EQ(f.Line().Pending(), 3u) << "the surplus stays queued, unread";
  f.link->Transact();
  EXPECT_EQ(f.Line().Pending(), 3u) << "the old surplus was purged before the second send";
  EXPECT_EQ(f.link->GetByte(), 0x21);
}

TEST_F(Engine, FrameOf256BytesIsSentWhole) {
  Answer([](int) { return MakeReply(10); });
  while (f.link->TxLength < 255)
    f.link->PutByte(0x5A);
  f.link->Transact();
  ASSERT_EQ(f.Line().writes.size(), 1u);
  EXPECT_EQ(f.Line().writes[0].size(), 256u);
  EXPECT_EQ(f.Line().writes[0][0], 0);
}

TEST_F(Engine, ReplyLengthByteZeroIsTooShort) {
  Answer([](int) { return std::vector<uint8_t>(256, 0); });
  EXPECT_EQ(FailureOf(*f.link), texts::kNoLink);
}

TEST_F(Engine, ClosedOrFailedPortBehavesLikeASilentDevice) {
  f.Line().failed = true;
  EXPECT_EQ(FailureOf(*f.link), texts::kNoLink);
  EXPECT_EQ(f.clock.NowMs(), 403) << "bounded waits, no busy loop";
  f.link->SetActive(false);
  EXPECT_EQ(FailureOf(*f.link), texts::kNoLink);
  EXPECT_EQ(f.clock.NowMs(), 806);
}

// The port's own failure goes with the link's text: the reason of a failed read, or of the open
// that left the port closed. A silent device on a sound port is no failure of the system's.
TEST_F(Engine, FailureCarriesTheSystemsReasonWhenThePortFailed) {
  EXPECT_EQ(CodeOfFailure(*f.link), std::error_code()) << "silent device";
  f.Line().failed = true;
  EXPECT_EQ(CodeOfFailure(*f.link), std::errc::io_error) << "read failed";
  EXPECT_EQ(f.link->LastError(), std::errc::io_error);

  f.Line().failed = false;
  f.Line().held_elsewhere = true;
  f.link->SetActive(true);
  ASSERT_FALSE(f.link->PortOpen);
  EXPECT_EQ(CodeOfFailure(*f.link), std::errc::device_or_resource_busy) << "open failed";
  EXPECT_EQ(FailureOf(*f.link), texts::kNoLink) << "the text stays the link's";

  f.link->SetActive(false);
  EXPECT_EQ(CodeOfFailure(*f.link), std::error_code()) << "closed on purpose";
}

// A pump that sets no block limit, as the Win32 one whose port waits wake for window messages by
// themselves: a closed or failed port wakes nothing, yet the windows are served every
// kIdleSliceMs, and the waits end at the same millisecond as before.
TEST_F(Engine, MessagePumpRunsWhileAClosedOrFailedPortIsWaitedOn) {
  struct TimedPump : platform::MessagePump {
    explicit TimedPump(platform::Clock& c) : clock(c) {}
    void ProcessMessages() override { times.push_back(clock.NowMs()); }
    platform::Clock& clock;
    std::vector<int64_t> times;
  } pump(f.clock);
  ASSERT_LT(pump.MaxBlockMs(), 0);
  f.link->SetMessagePump(pump);
  for (const char* port : {"failed", "closed"}) {
    SCOPED_TRACE(port);
    if (port == std::string("failed")) f.Line().failed = true;
    if (port == std::string("closed")) f.link->SetActive(false);
    pump.times.clear();
    const int64_t start = f.clock.NowMs();
    EXPECT_EQ(FailureOf(*f.link), texts::kNoLink);
    EXPECT_EQ(f.clock.NowMs() - start, 3 * 101 + 2 * TKV_RS::kRetryPauseMs);
    EXPECT_GE(pump.times.size(), 30u);
    for (size_t i = 1; i < pump.times.size(); ++i) {
      int64_t gap = pump.times[i] - pump.times[i - 1];
      EXPECT_TRUE(gap <= TKV_RS::kIdleSliceMs || gap == TKV_RS::kRetryPauseMs)
          << gap << " ms without messages at " << pump.times[i];
    }
  }
}

// The message pump runs during every wait; a pump with a block limit makes the waits short.
TEST_F(Engine, MessagePumpRunsWhileWaiting) {
  struct CountingPump : platform::MessagePump {
    int calls = 0;
    void ProcessMessages() override { ++calls; }
    int64_t MaxBlockMs() const override { return 10; }
  } pump;
  f.link->SetMessagePump(pump);
  Answer([](int) { return MakeReply(1, {0x21}); }, 95);
  f.link->Transact();
  EXPECT_GE(pump.calls, 9);
  EXPECT_EQ(f.clock.NowMs(), 95) << "the reply is taken the moment it arrives";
}

// A pump that wants the windows served at least every 10 ms (as the Qt view's), and records when
// it was.
struct SlicingPump : platform::MessagePump {
  explicit SlicingPump(platform::Clock& c) : clock(c) {}
  void ProcessMessages() override { times.push_back(clock.NowMs()); }
  int64_t MaxBlockMs() const override { return 10; }
  // The longest time the windows went without their messages.
  int64_t LongestGap() const {
    int64_t gap = 0;
    for (size_t i = 1; i < times.size(); ++i)
      gap = std::max(gap, times[i] - times[i - 1]);
    return gap;
  }
  platform::Clock& clock;
  std::vector<int64_t> times;
};

// What the observers learn of the writes.
struct WriteWatch : LinkObserver {
  void FrameSent(const uint8_t*, size_t) override { ++sent; }
  void WriteFailed(const uint8_t* frame, size_t size, std::error_code ec) override {
    failed.emplace_back(frame, frame + size);
    reasons.push_back(ec);
  }
  int sent = 0;
  std::vector<std::vector<uint8_t>> failed;
  std::vector<std::error_code> reasons;
};

// A device that has stopped draining its endpoint: the driver holds every write. Each is waited
// for within the reply time-out with the windows served throughout, then cancelled, and counts
// as an attempt whose reply did not come; the observers learn it was not sent, and why.
TEST_F(Engine, AStalledWriteIsGivenUpAtTheReplyTimeOutWithTheWindowsServed) {
  SlicingPump pump(f.clock);
  f.link->SetMessagePump(pump);
  WriteWatch watch;
  f.link->SetObserver(&watch);
  f.Line().write_stall_ms = platform::fake::FakeLine::kNever;

  EXPECT_EQ(FailureOf(*f.link), texts::kNoLink);
  EXPECT_EQ(f.clock.NowMs(), 3 * 101 + 2 * TKV_RS::kRetryPauseMs) << "as a silent device";
  EXPECT_EQ(f.link->LastError(), std::errc::timed_out);
  EXPECT_EQ(f.Line().stalled_writes, 3);
  EXPECT_EQ(f.Line().cancelled_writes, 3);
  EXPECT_TRUE(f.Line().writes.empty()) << "nothing reached the device";
  EXPECT_EQ(watch.sent, 0);
  ASSERT_EQ(watch.failed.size(), 3u);
  EXPECT_EQ(watch.failed[0], (std::vector<uint8_t>{0x06, 0xF4, 0x01, 0x00, 0x01, 0x04}));
  EXPECT_EQ(watch.reasons[2], std::errc::timed_out);
  // The pauses between attempts process no messages, as ever; every wait does.
  EXPECT_LE(pump.LongestGap(), TKV_RS::kRetryPauseMs);
  size_t in_waits = 0;
  for (size_t i = 1; i < pump.times.size(); ++i)
    if (pump.times[i] - pump.times[i - 1] <= 10) ++in_waits;
  EXPECT_GE(in_waits, 3u * 10u) << "the windows are served every 10 ms of each write's wait";

  f.link->SetObserver(nullptr);
}

// A write that the driver holds a while but ends within the time is a sent frame, and its reply
// then has the whole reply time-out, as after any write.
TEST_F(Engine, ASlowWriteThatEndsInTimeIsSentAndItsReplyWaitedForInFull) {
  SlicingPump pump(f.clock);
  f.link->SetMessagePump(pump);
  f.Line().write_stall_ms = 80;
  Answer([](int) { return MakeReply(1, {0x21}); }, 95);
  f.link->Transact();
  EXPECT_EQ(f.Line().write_times, std::vector<int64_t>{80});
  EXPECT_EQ(f.clock.NowMs(), 80 + 95);
  EXPECT_EQ(f.Line().cancelled_writes, 0);
}

// A write that fails at once shows up as a missing reply, as it always has, and its reason goes
// with the failure.
TEST_F(Engine, AWriteThatFailsAtOnceIsAMissingReplyWithTheSystemsReason) {
  WriteWatch watch;
  f.link->SetObserver(&watch);
  f.Line().failed = true;
  EXPECT_EQ(CodeOfFailure(*f.link), std::errc::io_error);
  EXPECT_EQ(f.clock.NowMs(), 403);
  EXPECT_EQ(watch.sent, 0);
  EXPECT_EQ(watch.failed.size(), 3u);
  f.link->SetObserver(nullptr);
}

}  // namespace
}  // namespace qv
