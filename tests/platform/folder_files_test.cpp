/*
 * Checks the file helpers used to trim a folder of safety copies: listing, type checks and
 * removal. Each test starts from an empty folder that SetUp creates under a per-process temporary
 * parent, and TearDown deletes that parent again. The folder's name is not ASCII.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/output_file.h"
#include "platform/process_id.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

class FolderFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent runs apart, and the name checks that paths outside ASCII
    // survive the helpers.
    folder_ = fs::temp_directory_path() / ("qv-folder-files-" + std::to_string(ThisProcessId())) /
              u8"копии ✓";
    // Clears anything left by an earlier run with the same id, so every test starts with an empty
    // folder.
    fs::remove_all(folder_.parent_path());
    // CreateFolders reports success with an empty error, so ASSERT_FALSE stops the test when it
    // fails.
    ASSERT_FALSE(CreateFolders(folder_));
  }
  void TearDown() override { fs::remove_all(folder_.parent_path()); }

  fs::path Make(const fs::path& name) {
    std::ofstream(folder_ / name) << "x";
    return folder_ / name;
  }

  // Sorting makes the comparison independent of the order FilesInFolder returns.
  static std::vector<std::string> Names(const std::vector<fs::path>& files) {
    std::vector<std::string> names;
    for (const fs::path& f : files)
      names.push_back(f.filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder_;
};

// Trimming a folder of safety copies lists its files and removes some: what is listed are the
// folder's own files, never a folder in it, and what is removed is gone.
TEST_F(FolderFiles, ListsOnlyTheFolderOwnFilesAndRemovesOne) {
  Make("2026_12_13_08_00_01.prmz");
  const fs::path second = Make("2026_12_13_08_00_02.prmz");
  // A folder named like a copy must not be listed with the files.
  fs::create_directory(folder_ / "2026_12_13_08_00_03.prmz");
  std::error_code ec;
  EXPECT_EQ(Names(FilesInFolder(folder_, ec)),
            (std::vector<std::string>{"2026_12_13_08_00_01.prmz", "2026_12_13_08_00_02.prmz"}));
  EXPECT_FALSE(ec);
  EXPECT_TRUE(IsFolder(folder_));
  EXPECT_FALSE(IsFolder(second));

  EXPECT_FALSE(RemoveFile(second));
  EXPECT_FALSE(PathExists(second));
  EXPECT_EQ(Names(FilesInFolder(folder_, ec)),
            (std::vector<std::string>{"2026_12_13_08_00_01.prmz"}));
  EXPECT_TRUE(RemoveFile(second)) << "a file that is gone cannot be removed again";
}

TEST_F(FolderFiles, AnEmptyFolderHasNoFilesAndAMissingOneSaysWhy) {
  std::error_code ec;
  EXPECT_TRUE(FilesInFolder(folder_, ec).empty());
  EXPECT_FALSE(ec);
  // A missing folder gives an empty list and sets ec, so callers can tell it from an empty folder.
  EXPECT_TRUE(FilesInFolder(folder_ / "missing", ec).empty());
  EXPECT_TRUE(ec);
  EXPECT_FALSE(IsFolder(folder_ / "missing"));
}

}  // namespace
}  // namespace qv::platform
