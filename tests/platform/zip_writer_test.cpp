// The support bundle's archive, opened by the tools support opens it with: Info-ZIP's unzip and
// Python's zipfile, each reading every entry back and checking its CRC.

#include "platform/zip_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "shell/temp_dir.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

std::string RandomBytes(size_t size) {
  std::mt19937 random(42);
  std::string bytes(size, '\0');
  for (char& c : bytes)
    c = static_cast<char>(random());
  return bytes;
}

std::vector<ZipEntry> SampleEntries() {
  const ZonedTime when{2026, 3, 14, 15, 9, 27, 180};
  std::string text;
  for (int i = 0; i < 2000; ++i)
    text += "Не вижу МК. line " + std::to_string(i) + "\n";
  return {
      {"diagnosis.txt", text, when},
      {"empty.txt", "", when},
      {"traces/загрузка 2026-03-14.trace", "\x01\x02", when},
      {"noise.bin", RandomBytes(70000), {1975, 1, 1, 0, 0, 0, 0}},
  };
}

// Runs a command; its exit status.
int RunShell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ZipWriter, UnzipAndPythonReadEveryEntryBack) {
  test::TempDir dir;
  const fs::path zip = dir / "отчёт.zip";
  const std::vector<ZipEntry> entries = SampleEntries();
  ASSERT_FALSE(WriteZipFile(zip, entries));
  EXPECT_FALSE(fs::exists(dir / "отчёт.zip.tmp"));
  ASSERT_LT(fs::file_size(zip), 70000u + 20000u) << "the text is deflated, the noise is stored";

  EXPECT_EQ(RunShell("unzip -tq '" + zip.string() + "' >/dev/null"), 0);
  // Python reads the names as UTF-8 only when bit 11 says so; testzip checks every CRC.
  const std::string script = dir / "check.py";
  test::WriteBytes(script,
                   "import sys, zipfile\n"
                   "z = zipfile.ZipFile(sys.argv[1])\n"
                   "assert z.testzip() is None\n"
                   "for i in z.infolist():\n"
                   "    open(sys.argv[2] + '/' + i.filename.replace('/', '|'), 'wb').write("
                   "z.read(i))\n"
                   "    print(i.filename, i.compress_type, i.date_time)\n");
  fs::create_directory(dir / "out");
  ASSERT_EQ(RunShell("python3 '" + script + "' '" + zip.string() + "' '" + (dir / "out").string() +
                     "' > '" + (dir / "listing").string() + "'"),
            0);
  EXPECT_EQ(test::ReadBytes(dir / "listing"),
            "diagnosis.txt 8 (2026, 3, 14, 15, 9, 26)\n"
            "empty.txt 0 (2026, 3, 14, 15, 9, 26)\n"
            "traces/загрузка 2026-03-14.trace 0 (2026, 3, 14, 15, 9, 26)\n"
            "noise.bin 0 (1980, 1, 1, 0, 0, 0)\n");
  for (const ZipEntry& entry : entries) {
    std::string flat = entry.name;
    std::replace(flat.begin(), flat.end(), '/', '|');
    EXPECT_EQ(test::ReadBytes(dir / "out" / flat), entry.bytes) << entry.name;
  }
}

TEST(ZipWriter, AnArchiveWithoutEntriesIsAnEndRecordAlone) {
  std::error_code ec;
  std::vector<uint8_t> zip = BuildZip({}, ec);
  EXPECT_FALSE(ec);
  EXPECT_EQ(zip, (std::vector<uint8_t>{0x50, 0x4b, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0,
                                       0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0}));
}

// A file cut off by a full disk (here: the process's file size limit, which fails the write the
// same way) or a folder that cannot be written leaves nothing, and an older archive as it was.
TEST(ZipWriter, AFailedWriteLeavesNoHalfFile) {
  test::TempDir dir;
  const fs::path zip = dir / "report.zip";
  test::WriteBytes(zip, "older");
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::error_code ec =
      WriteZipFile(zip, {{"noise.bin", RandomBytes(100000), ZonedTime{2026, 1, 2, 3, 4, 5, 0}}});
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(ec, std::errc::file_too_large);
  EXPECT_EQ(test::ReadBytes(zip), "older");
  EXPECT_FALSE(fs::exists(dir / "report.zip.tmp"));

  EXPECT_TRUE(WriteZipFile(dir / "no such folder" / "report.zip", SampleEntries()));
  EXPECT_FALSE(fs::exists(dir / "no such folder"));
}

}  // namespace
}  // namespace qv::platform
