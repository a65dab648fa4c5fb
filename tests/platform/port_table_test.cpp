/*
 * Checks how PortTable maps port numbers to device paths and back, first from its built-in tables
 * and then after an ini file's [Ports] section has overridden some of them. The test builds each
 * table, optionally applies the overrides, and then queries it with Path and NumberOf.
 */
#include <gtest/gtest.h>

#include "../shell/temp_dir.h"
#include "platform/ini_file.h"
#include "platform/port_table.h"

namespace qv::platform {
namespace {

// On POSIX, COM1 to COM16 map to ttyACM0 to ttyACM15 and COM17 to COM32 map to ttyUSB0 to
// ttyUSB15, so COM17 gives ttyUSB(17 − 17) = ttyUSB0. On Windows every number from 1 to 99 has a
// path. Numbers 0 and 100 give an empty path on both.
TEST(PortTable, DefaultPathsCoverCom1ToCom99) {
  struct Case {
    int n;
    const char* posix;
    const char* windows;
  };
  const Case cases[] = {
      {1, "/dev/ttyACM0", "\\\\?\\COM1"},
      {16, "/dev/ttyACM15", "\\\\?\\COM16"},
      {17, "/dev/ttyUSB0", "\\\\?\\COM17"},
      {32, "/dev/ttyUSB15", "\\\\?\\COM32"},
      {33, "", "\\\\?\\COM33"},
      {99, "", "\\\\?\\COM99"},
      {0, "", ""},
      {100, "", ""},
  };
  PortTable posix = PortTable::PosixDefault();
  PortTable windows = PortTable::WindowsDefault();
  for (const auto& c : cases) {
    EXPECT_EQ(posix.Path(c.n), c.posix) << c.n;
    EXPECT_EQ(windows.Path(c.n), c.windows) << c.n;
  }
  // NumberOf reads the number back from the Windows path, even for COM40, which has no POSIX
  // default.
  EXPECT_EQ(windows.NumberOf("\\\\?\\COM40"), 40);
}

TEST(PortTable, TheIniFileNamesAnyPortFromCom1ToCom99) {
  test::TempDir dir;
  // The keys are matched without regard to case ("com40"). COM0, COM100 and a key that is not COMn
  // are ignored, and the lines end in CRLF.
  test::WriteBytes(dir / "q.ini",
                   "[Ports]\r\nCOM3=/dev/pts/3\r\ncom40=/dev/ttyACM16\r\nCOM99=/dev/ttyS0\r\n"
                   "COM0=/dev/a\r\nCOM100=/dev/b\r\nPort5=/dev/c\r\n");
  TIniFile ini(dir / "q.ini");
  PortTable table = PortTable::PosixDefault();
  table.ApplyOverrides(ini);
  EXPECT_EQ(table.Path(3), "/dev/pts/3");
  EXPECT_EQ(table.Path(40), "/dev/ttyACM16");
  EXPECT_EQ(table.Path(99), "/dev/ttyS0");
  EXPECT_EQ(table.Path(1), "/dev/ttyACM0") << "a port the section does not name keeps its path";
  EXPECT_EQ(table.NumberOf("/dev/ttyACM16"), 40);
  // NumberOf gives 0 for a path that no port in the table has.
  EXPECT_EQ(table.NumberOf("/dev/a"), 0) << "COM0 is no port";
  EXPECT_EQ(table.NumberOf("/dev/b"), 0) << "COM100 is outside the table";
  EXPECT_EQ(table.NumberOf("/dev/c"), 0);
}

}  // namespace
}  // namespace qv::platform
