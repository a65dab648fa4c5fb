// Where a program keeps its files, decided from what the system says about its folder, for both
// systems from one table.

#include "platform/app_folders.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// Each row gives a folder, the prefixes its system counts as installed, whether an ini file sits
// beside the program and whether the folder is writable. From the rows, an ini file beside the
// program wins, even in a read-only folder. Without one, a folder under a prefix is never
// portable, even if it can be written: "/home/u/.local/bin" is under "/home/u/.local", so it gives
// false, but with the ini file it gives true. Otherwise the permission decides.
TEST(KeepsFilesBeside, DecidedFromTheIniFileTheFolderAndThePermissionInThatOrder) {
  // The prefixes as each system gathers them (Linux for the user u).
  const std::vector<fs::path> linux_prefixes = {"/usr", "/opt", "/bin", "/sbin", "/home/u/.local"};
  // With no prefixes, no Windows folder is ruled out by its name. "C:/Program Files/Quorvane" is
  // portable if it is writable or has the ini file, and is not portable otherwise.
  const std::vector<fs::path> windows_prefixes = {};
  struct Case {
    const char* name;
    // The rows only refer to the two vectors above, which outlive the array.
    const std::vector<fs::path>& prefixes;
    fs::path folder;
    bool ini_beside;
    bool writable;
    bool beside;  // expected: portable
  };
  const Case cases[] = {
      // Linux.
      {"a build tree", linux_prefixes, "/home/u/src/quorvane/build", false, true, true},
      {"an unpacked copy", linux_prefixes, "/home/u/Загрузки/quorvane", false, true, true},
      {"/usr/bin, even for root who may write it", linux_prefixes, "/usr/bin", false, true, false},
      {"/usr/local/bin", linux_prefixes, "/usr/local/bin", false, true, false},
      {"/opt", linux_prefixes, "/opt/quorvane/bin", false, true, false},
      {"the user's own prefix", linux_prefixes, "/home/u/.local/bin", false, true, false},
      {"the user's prefix, with the ini file beside", linux_prefixes, "/home/u/.local/bin", true,
       true, true},
      {"a folder that only looks like /usr", linux_prefixes, "/usrlocal/bin", false, true, true},
      {"a read-only folder", linux_prefixes, "/media/cdrom/quorvane", false, false, false},
      {"a read-only folder with the ini file beside", linux_prefixes, "/media/cdrom/quorvane", true,
       false, true},
      // Windows: no folder is installed by its name; only the ini file and the permission count.
      {"unpacked into the user's folder", windows_prefixes, "C:/Users/Иван/Quorvane", false, true,
       true},
      {"under Program Files, for a user", windows_prefixes, "C:/Program Files/Quorvane", false,
       false, false},
      {"under Program Files, with the ini file an administrator put there", windows_prefixes,
       "C:/Program Files/Quorvane", true, false, true},
      {"a folder the user was given", windows_prefixes, "C:/Program Files/Quorvane", false, true,
       true},
      {"a read-only network share", windows_prefixes, "//server/tools/Quorvane", false, false,
       false},
  };
  for (const Case& c : cases) {
    ProgramPlace place{c.folder, c.ini_beside, c.writable, c.prefixes};
    EXPECT_EQ(KeepsFilesBeside(place), c.beside) << c.name;
  }
}

// IsUnder compares whole path components after resolving ".." in the text, so "/usrlocal/bin" is
// not under "/usr". "/usr/local/../bin" becomes "/usr/bin" and is under it, while
// "/usr/../home/u/bin" leaves it. A trailing slash on either side makes no difference, a folder is
// under itself, and an empty prefix contains nothing.
TEST(KeepsFilesBeside, AFolderIsUnderAPrefixByItsComponents) {
  struct Case {
    fs::path folder;
    fs::path prefix;
    bool under;
  };
  const Case cases[] = {
      {"/usr/bin", "/usr", true},
      {"/usr", "/usr", true},
      {"/usr/", "/usr", true},
      {"/usr/bin", "/usr/", true},
      {"/usr/local/../bin", "/usr", true},
      {"/usr/../home/u/bin", "/usr", false},
      {"/usrlocal/bin", "/usr", false},
      {"/", "/usr", false},
      {"/home/u/.local/bin", "/home/u/.local", true},
      {"/home/u/.localbin", "/home/u/.local", false},
      {"/usr/bin", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsUnder(c.folder, c.prefix), c.under) << c.folder << " under " << c.prefix;
  }
}

}  // namespace
}  // namespace qv::platform
