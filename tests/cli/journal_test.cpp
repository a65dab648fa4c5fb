/*
 * Tests the journal of JSON lines: local timestamps, device and summary records each rendered as
 * one newline-ended object, opening that appends to what is there, and concurrent appends.
 * SampleDevice gives a successful backup record that tests then alter. The thread test and the
 * fork test share AppendRecords and ExpectWholeRecordsFromEveryWriter. Each writer opens its own
 * Journal on one file, and the check requires every line to parse and every writer's sequence
 * numbers to arrive as 1, 2, ... 40 in order.
 */
#include "apps/cli/journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "shell/temp_dir.h"

namespace qv::cli {
namespace {

using json = nlohmann::json;

// The last ZonedTime field is the offset from UTC in minutes: 180 gives +03:00, 330 gives +05:30,
// and -30 gives -00:30, which keeps the sign although the hours are zero.
TEST(IsoLocalTime, LocalTimeWithItsOffsetFromUtc) {
  struct Case {
    platform::ZonedTime time;
    std::string text;
  };
  const Case cases[] = {
      {{2026, 2, 3, 9, 5, 7, 180}, "2026-02-03T09:05:07+03:00"},
      {{2026, 11, 30, 23, 59, 59, -300}, "2026-11-30T23:59:59-05:00"},
      {{2026, 6, 1, 0, 0, 0, 330}, "2026-06-01T00:00:00+05:30"},
      {{2026, 6, 1, 0, 0, 0, -30}, "2026-06-01T00:00:00-00:30"},
      {{2026, 6, 1, 12, 0, 0, 0}, "2026-06-01T12:00:00+00:00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsoLocalTime(c.time), c.text);
}

// The port row's fields are, in order, number, path, friendly name, instance, socket and an empty
// serial number.
DeviceRecord SampleDevice() {
  DeviceRecord r;
  r.time = {2026, 2, 3, 9, 5, 7, 180};
  r.pid = 4242;
  r.sequence = 3;
  r.port = {1,
            "/dev/ttyACM0",
            "Holtek USB Virtual Serial (COM1)",
            "1-2:1.0",
            "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0",
            ""};
  r.files = {{"backup", "out/2026_02_03_09_05.prmz"}};
  r.result.command = "backup";
  r.result.device = device::Identity{0x21, 0x0405};
  r.result.file = "out/2026_02_03_09_05.prmz";
  r.result.message = "Настройки сохранены в файл out/2026_02_03_09_05.prmz";
  r.exit_status = 0;
  r.elapsed_ms = 1374;
  return r;
}

// A device record is the object --json gives for the job, led by where and when, with the files.
TEST(Journal, DeviceRecordCarriesTheJsonResultAndTheLinesFields) {
  const std::string line = RenderDeviceRecord(SampleDevice());
  // A single line means the only newline is the last character.
  ASSERT_EQ(line.find('\n'), line.size() - 1) << "one line";
  json r = json::parse(line);
  // nlohmann::json sorts its keys; the order in the line is checked on the text.
  EXPECT_EQ(line.rfind("{\"record\":\"device\",\"time\":\"2026-02-03T09:05:07+03:00\",\"pid\":4242,"
                       "\"sequence\":3,",
                       0),
            0u)
      << line;
  // The port key holds COM plus the row's number, not the friendly name.
  EXPECT_EQ(r["port"], "COM1");
  EXPECT_EQ(r["path"], "/dev/ttyACM0");
  EXPECT_EQ(r["socket"], "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0");
  EXPECT_EQ(r["instance"], "1-2:1.0");
  // An empty serial number is written as null rather than as an empty string.
  EXPECT_TRUE(r["serial_number"].is_null()) << "the device has none";
  EXPECT_EQ(r["command"], "backup");
  // ok follows from exit_status being 0.
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["exit"], 0);
  EXPECT_EQ(r["elapsed_ms"], 1374);
  EXPECT_EQ(r["type"], 0x21);
  EXPECT_EQ(r["version"], 0x0405);
  EXPECT_EQ(r["file"], "out/2026_02_03_09_05.prmz");
  EXPECT_EQ(r["message"], "Настройки сохранены в файл out/2026_02_03_09_05.prmz");
  EXPECT_EQ(r["files"], json::parse(R"([{"kind":"backup","path":"out/2026_02_03_09_05.prmz"}])"));
}

// Each byte that is not valid UTF-8 becomes U+FFFD (EF BF BD): the two bytes after "cannot open "
// give two replacement characters and the byte after tty gives one. A reset file drops the key, an
// empty files list gives [], and port number 0 gives a null port.
TEST(Journal, AFailedDeviceAndTextsThatAreNotUtf8) {
  DeviceRecord d = SampleDevice();
  d.exit_status = 1;
  d.files.clear();
  d.result.file.reset();
  d.result.message = "RS232. Нет связи.";
  d.result.problem = "cannot open \xff\xfe";
  d.port.path = "/dev/tty\xc0";
  d.port.number = 0;
  json r = json::parse(RenderDeviceRecord(d));
  EXPECT_EQ(r["ok"], false);
  EXPECT_EQ(r["exit"], 1);
  EXPECT_FALSE(r.contains("file"));
  EXPECT_EQ(r["files"], json::array());
  EXPECT_EQ(r["problem"], "cannot open \xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(r["path"], "/dev/tty\xEF\xBF\xBD");
  EXPECT_TRUE(r["port"].is_null()) << "a port outside the port table";
}

// per_device_ms is elapsed_ms divided by devices with the remainder dropped: 100001 / 5 = 20000.
// The whole line is compared as text, so the key order is checked too.
TEST(Journal, SummaryRecordGivesTheCountsAndThePace) {
  SummaryRecord s;
  s.time = {2026, 2, 3, 10, 0, 0, 180};
  s.pid = 4242;
  s.command = "upload";
  s.devices = 5;
  s.done = 4;
  s.failed = 1;
  s.elapsed_ms = 100001;
  const std::string line = RenderSummaryRecord(s);
  EXPECT_EQ(line,
            "{\"record\":\"summary\",\"time\":\"2026-02-03T10:00:00+03:00\",\"pid\":4242,"
            "\"command\":\"upload\",\"devices\":5,\"done\":4,\"failed\":1,\"elapsed_ms\":100001,"
            "\"per_device_ms\":20000,\"interrupted\":false}\n");
  // With zero devices the pace is null rather than a division by zero.
  s.devices = s.done = s.failed = 0;
  s.interrupted = true;
  json r = json::parse(RenderSummaryRecord(s));
  EXPECT_TRUE(r["per_device_ms"].is_null()) << "no device, no pace";
  EXPECT_EQ(r["interrupted"], true);
}

// Write returns a false value on success, so a true result means the record was not written. The
// existing line stays first and the new record follows it.
TEST(Journal, OpeningKeepsWhatIsThereAndAMissingFolderIsAnError) {
  test::TempDir dir;
  const auto path = dir / "journal.jsonl";
  test::WriteBytes(path, "{\"record\":\"summary\"}\n");
  std::error_code ec;
  auto journal = Journal::Open(path, ec);
  ASSERT_TRUE(journal) << ec.message();
  SummaryRecord s;
  s.command = "backup";
  ASSERT_FALSE(journal->Write(s));
  EXPECT_EQ(test::ReadBytes(path), "{\"record\":\"summary\"}\n" + RenderSummaryRecord(s));

  // Open does not create a missing folder; it returns an empty result and sets ec.
  EXPECT_FALSE(Journal::Open(dir / "missing" / "journal.jsonl", ec));
  EXPECT_TRUE(ec);
}

// Several writers, each with a journal of its own on one file, append at once: every line comes
// out whole, and every writer's records all arrive, in its order. The records are long, so that a
// record written in more than one piece would be cut into by the others.
constexpr int kWriters = 4;
// Four writers with 40 records each give 160 lines in all.
constexpr int kRecordsEach = 40;

// Each call opens its own Journal, so each writer has a descriptor of its own. The pid field
// carries the writer's index, and the message is 64 KiB of one letter per writer ('a' for writer
// 0), so a line cut into by another writer would mix letters or fail to parse. The loop stops at a
// failed open or write, and the missing records then fail the count check.
void AppendRecords(const std::filesystem::path& path, int writer) {
  std::error_code ec;
  auto journal = Journal::Open(path, ec);
  if (!journal) return;
  DeviceRecord r = SampleDevice();
  r.pid = writer;
  r.result.message = std::string(64 * 1024, static_cast<char>('a' + writer));
  for (int i = 1; i <= kRecordsEach; ++i) {
    r.sequence = static_cast<uint32_t>(i);
    if (journal->Write(r)) return;
  }
}

void ExpectWholeRecordsFromEveryWriter(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A writer not yet seen reads as 0 here, so its first record must have sequence 1.
  std::map<int64_t, uint32_t> last;
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    json r = json::parse(line, nullptr, false);
    ASSERT_FALSE(r.is_discarded()) << "line " << lines + 1 << " is torn";
    // The pid field is read back as the writer index that AppendRecords put there.
    const int64_t writer = r["pid"];
    EXPECT_EQ(r["message"], std::string(64 * 1024, static_cast<char>('a' + writer)));
    EXPECT_EQ(r["sequence"], last[writer] + 1) << "writer " << writer;
    last[writer] = r["sequence"];
  }
  EXPECT_EQ(lines, kWriters * kRecordsEach);
  for (int w = 0; w < kWriters; ++w)
    EXPECT_EQ(last[w], static_cast<uint32_t>(kRecordsEach)) << "writer " << w;
}

// The latch holds every thread until all four have arrived, so their appends overlap.
TEST(Journal, ThreadsWithDescriptorsOfTheirOwnNeverTearALine) {
  test::TempDir dir;
  const auto path = dir / "journal.jsonl";
  std::latch start(kWriters);
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      start.arrive_and_wait();
      AppendRecords(path, w);
    });
  }
  for (auto& t : writers)
    t.join();
  ExpectWholeRecordsFromEveryWriter(path);
}

#ifndef _WIN32
// Each forked child reads the pipe until end of file, which comes only when every write end is
// closed. The children close their own copy, and the parent closes its copy after all children are
// forked, so all children start writing together.
TEST(Journal, ProcessesSharingOneFileNeverTearALine) {
  test::TempDir dir;
  const auto path = dir / "journal.jsonl";
  // The children wait for the end of this pipe to close, so that they all write at once.
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(start[1]);
      char c;
      // read returns 0 at end of file, ending the wait; data never arrives on this pipe.
      while (::read(start[0], &c, 1) > 0) {
      }
      // _exit skips the atexit handlers and stream flushes inherited from the test process.
      AppendRecords(path, w);
      ::_exit(0);
    }
    children.push_back(pid);
  }
  ::close(start[0]);
  ::close(start[1]);
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Children always call _exit(0), so this fails only if a child did not exit normally.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ExpectWholeRecordsFromEveryWriter(path);
}
#endif

}  // namespace
}  // namespace qv::cli
