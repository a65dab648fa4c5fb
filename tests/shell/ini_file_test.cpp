/*
 * Tests the ini file classes against real files in temporary folders: each test seeds bytes on
 * disk, opens the file, calls reads or writes, then compares the bytes on disk exactly. The
 * TIniFile tests check how a write edits an existing file line by line and re-ends every line with
 * CRLF, how integers and booleans are parsed, and that a failed write changes neither the disk nor
 * the in-memory copy. The TMIniFile tests check where its file lies beside an executable, that it
 * creates the file when absent, and how window placement is read and written through a fake form
 * that records each property it is given.
 */
#include <gtest/gtest.h>

#include <functional>

#include "common/exception.h"
#include "fake_views.h"
#include "platform/ini_file.h"
#include "shell/mini_file.h"
#include "temp_dir.h"

namespace qv {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Each case seeds the file or leaves it absent, runs its writes on a fresh TIniFile and demands
// byte-exact contents; the bytes are read while the object is still alive, so every write must
// reach the disk at once.
TEST(IniFile, WritesLikeTheProfileFunctions) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // nothing: no file
    std::function<void(TIniFile&)> writes;
    std::string after;
  };
  const Case cases[] = {
      {"the close sequence on the created file", " \r\n",
       [](TIniFile& ini) {
         // The existing content is kept, and each section that is missing is appended at the end,
         // in the order of its first write.
         ini.WriteInteger("RS232", "Port", 3);
         ini.WriteBool("Common", "Auto", false);
         ini.WriteInteger("MainWindow", "State", 0);
         // Negative integers are written with their minus sign.
         ini.WriteInteger("MainWindow", "Left", -8);
       },
       " \r\n[RS232]\r\nPort=3\r\n[Common]\r\nAuto=0\r\n[MainWindow]\r\nState=0\r\nLeft=-8\r\n"},
      {"no file: created by the first write", std::nullopt,
       [](TIniFile& ini) { ini.WriteBool("Common", "Auto", true); }, "[Common]\r\nAuto=1\r\n"},
      {"replace in place, the file's spelling of names kept, other lines untouched",
       "[common]\r\n; note\r\n  auto = 0 \r\nx=1\r\n\r\n[B]\r\ny=2\r\n",
       [](TIniFile& ini) { ini.WriteBool("Common", "Auto", true); },
       "[common]\r\n; note\r\nauto=1\r\nx=1\r\n\r\n[B]\r\ny=2\r\n"},
      {"a new key after the section's last line, before its blank lines",
       "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", [](TIniFile& ini) { ini.WriteInteger("A", "z", 3); },
       "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n"},
      {"LF lines and a missing final line end come back as CRLF", "[A]\nx=1\n[B]\ny=2",
       [](TIniFile& ini) { ini.WriteString("C", "q", "v"); },
       "[A]\r\nx=1\r\n[B]\r\ny=2\r\n[C]\r\nq=v\r\n"},
      {"the first of duplicate keys is the one replaced", "[S]\r\nk=1\r\nk=2\r\n",
       [](TIniFile& ini) { ini.WriteInteger("S", "K", 4); }, "[S]\r\nk=4\r\nk=2\r\n"},
  };
  for (const auto& c : cases) {
    // A fresh folder per case, so no case sees another's file or leftover temporary file.
    TempDir dir;
    auto path = dir / "q.ini";
    if (c.before) WriteBytes(path, *c.before);
    TIniFile ini(path);
    c.writes(ini);
    EXPECT_EQ(ReadBytes(path), c.after) << c.name;
    // Writes go through a q.ini.tmp file beside the target, and none may remain after a successful
    // write.
    EXPECT_FALSE(std::filesystem::exists(dir / "q.ini.tmp")) << c.name;
  }
}

// Decimal, 0x hex, negative, quoted and space-padded values all parse; text, blank and missing
// values give the default 99; key names ignore letter case, as DEC shows.
TEST(IniFile, ReadsIntegersAndBooleans) {
  TempDir dir;
  WriteBytes(dir / "q.ini",
             "[S]\r\ndec=12\r\nhex=0x10\r\nneg=-50\r\ntext=abc\r\nblank=\r\nquoted=\"7\"\r\n"
             "spaced =  5  \r\nzero=0\r\n");
  TIniFile ini(dir / "q.ini");
  struct Case {
    const char* key;
    int32_t value;
  };
  const Case cases[] = {{"dec", 12},   {"hex", 16},   {"neg", -50},    {"text", 99}, {"blank", 99},
                        {"quoted", 7}, {"spaced", 5}, {"missing", 99}, {"DEC", 12}};
  for (const auto& c : cases)
    EXPECT_EQ(ini.ReadInteger("S", c.key, 99), c.value) << c.key;
  // ReadBool is true for any nonzero integer, such as hex 16, and false for 0; text that is not a
  // number gives the default.
  EXPECT_TRUE(ini.ReadBool("S", "hex", false));
  EXPECT_FALSE(ini.ReadBool("S", "zero", true));
  EXPECT_TRUE(ini.ReadBool("S", "text", true));
  EXPECT_EQ(ini.ReadInteger("s", "dec", 0), 12) << "section names ignore letter case";
}

// The folder blocks the temporary file, so the write fails at the disk rather than in parsing.
TEST(IniFile, AValueThatCannotBeWrittenRaisesAndLeavesTheFile) {
  TempDir dir;
  auto path = dir / "q.ini";
  WriteBytes(path, "[A]\r\nx=1\r\n");
  TIniFile ini(path);
  // A folder where the new contents would go makes the write fail, for root as well.
  std::filesystem::create_directories(dir / "q.ini.tmp" / "in-the-way");
  try {
    // Must throw qv's Exception; reaching the next line means it did not.
    ini.WriteInteger("A", "x", 2);
    ADD_FAILURE() << "no error raised";
  } catch (const Exception& e) {
    // The message names the target file, not the temporary one.
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + path.string());
  }
  // Both the disk and the next read still show the old value 1.
  EXPECT_EQ(ReadBytes(path), "[A]\r\nx=1\r\n");
  EXPECT_EQ(ini.ReadInteger("A", "x", 0), 1) << "the failed write is not kept in memory either";
}

TEST(MIniFile, LivesBesideTheExecutableAndStartsAsOneBlankLine) {
  TempDir dir;
  // PathFor drops only the last extension, or none if there is none, then adds .ini, so q.v.exe
  // gives q.v.ini.
  EXPECT_EQ(TMIniFile::PathFor(dir / "quorvane"), dir / "quorvane.ini");
  EXPECT_EQ(TMIniFile::PathFor(dir / "quorvane.exe"), dir / "quorvane.ini");
  EXPECT_EQ(TMIniFile::PathFor(dir / "q.v.exe"), dir / "q.v.ini");

  { TMIniFile ini(dir / "quorvane"); }
  // Constructing TMIniFile alone creates the missing file; the braces destroy the object before
  // its bytes are read.
  EXPECT_EQ(ReadBytes(dir / "quorvane.ini"), std::string("\x20\x0D\x0A"));

  WriteBytes(dir / "quorvane.ini", "[Common]\r\nAuto=1\r\n");
  TMIniFile ini(dir / "quorvane");
  EXPECT_TRUE(ini.ReadBool("Common", "Auto", false)) << "an existing file is not replaced";
}

// The ini file's folder is placed beneath a plain file, which no system can create.
TEST(MIniFile, AFileThatCannotBeCreatedRaisesTheInputOutputError) {
  TempDir dir;
  WriteBytes(dir / "a-file", "");
  // The ini file's folder lies beneath a file.
  try {
    TMIniFile ini(dir / "a-file" / "config", dir / "quorvane");
    ADD_FAILURE() << "no error raised";
  } catch (const Exception& e) {
    // The message is fixed, while Code() carries the system's own error code.
    EXPECT_EQ(std::string(e.what()), "File not found");
    // The system's own code: POSIX says the folder is no folder, Windows that the path is not
    // found (ERROR_PATH_NOT_FOUND).
    EXPECT_TRUE(e.Code() == std::errc::not_a_directory ||
                e.Code() == std::errc::no_such_file_or_directory)
        << e.Code().message();
  }
}

// ReadWindowPlacement sets State first, stops there for state 2, otherwise sets Left and Top, and
// Width and Height only for a sizeable form; missing or non-numeric keys set the form's current
// values again, and a clamped value shows as a second set.
TEST(MIniFile, ReadWindowPlacement) {
  struct Case {
    const char* name;
    std::string section;
    bool sizeable;
    std::vector<std::string> sets;
    test::FakePlacement expected;
  };
  // Builds the expected placement; 200, 150, 826 and 288 are the fake form's starting values, kept
  // wherever a key is not used.
  auto placed = [](int state, int left, int top, int width, int height) {
    test::FakePlacement p;
    p.state = state, p.left = left, p.top = top, p.width = width, p.height = height;
    return p;
  };
  const Case cases[] = {
      {"no keys: the current values stay",
       "",
       false,
       {"State", "Left", "Top"},
       placed(0, 200, 150, 826, 288)},
      {"maximised: Left and Top are not read",
       "State=2\r\nLeft=5\r\nTop=6\r\n",
       true,
       {"State"},
       placed(2, 200, 150, 826, 288)},
      {"negative Left and Top become 0",
       "State=0\r\nLeft=-50\r\nTop=-1\r\n",
       false,
       {"State", "Left", "Left", "Top", "Top"},
       placed(0, 0, 0, 826, 288)},
      {"a fixed border: Width and Height are not read",
       "Left=1\r\nTop=2\r\nWidth=50\r\n",
       false,
       {"State", "Left", "Top"},
       placed(0, 1, 2, 826, 288)},
      {"sizeable: negative Width and Height become 100",
       "Width=-5\r\nHeight=-6\r\n",
       true,
       {"State", "Left", "Top", "Width", "Width", "Height", "Height"},
       placed(0, 200, 150, 100, 100)},
      {"values that are no number read as the defaults",
       "State=max\r\nLeft=x\r\n",
       false,
       {"State", "Left", "Top"},
       placed(0, 200, 150, 826, 288)},
  };
  // Each case prefixes the section header and opens the file through the executable path q, which
  // gives q.ini.
  for (const auto& c : cases) {
    TempDir dir;
    WriteBytes(dir / "q.ini", "[MainWindow]\r\n" + c.section);
    TMIniFile ini(dir / "q");
    test::FakePlacement form;
    form.sizeable = c.sizeable;
    ini.ReadWindowPlacement("MainWindow", form);
    // sets lists every property assignment in order, repeats included.
    EXPECT_EQ(form.sets, c.sets) << c.name;
    EXPECT_EQ(std::vector<int>({form.state, form.left, form.top, form.width, form.height}),
              std::vector<int>({c.expected.state, c.expected.left, c.expected.top, c.expected.width,
                                c.expected.height}))
        << c.name;
  }
}

// All five keys are written even though the form is not sizeable; the file starts with the line
// TMIniFile wrote when it created it.
TEST(MIniFile, WriteWindowPlacementWritesAllFiveInOrder) {
  TempDir dir;
  TMIniFile ini(dir / "q");
  test::FakePlacement form;
  form.state = 1, form.left = -4, form.top = 7;
  ini.WriteWindowPlacement("MainWindow", form);
  EXPECT_EQ(ReadBytes(dir / "q.ini"),
            " \r\n[MainWindow]\r\nState=1\r\nLeft=-4\r\nTop=7\r\nWidth=826\r\nHeight=288\r\n");
}

}  // namespace
}  // namespace qv
