// The jobs' file access with the names users have: every alphabet, spaces, letters outside every
// ANSI code page, paths longer than Windows' 260 characters, and names a file system refuses.
// The same tests run on Windows (under wine in the Windows stage).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/exception.h"
#include "jobs/file_io.h"
#include "jobs/job_texts.h"
#include "shell/temp_dir.h"

namespace qv {
namespace {

// The message and code of the Exception the call raises; an empty message when it raises none.
template <typename F>
std::pair<std::string, std::error_code> Raised(F call) {
  try {
    call();
  } catch (const Exception& e) {
    return {e.what(), e.Code()};
  }
  return {};
}

std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(PathText(entry.path().filename()));
  return names;
}

TEST(FileIo, NamesInEveryAlphabetAreWrittenAndReadBackUnderTheirOwnName) {
  test::TempDir dir;
  // A folder name of 60 characters, nested five deep: a path of over 300 characters.
  std::string deep = PathText(dir.path);
  for (int i = 0; i < 5; ++i)
    deep += "/" + std::string(50, static_cast<char>('a' + i)) + " Прошивки №✓";
  const std::string names[] = {
      PathText(dir.path) + "/прошивка 4.5.rom",
      PathText(dir.path) + "/Рабочий стол №1 ü ✓ 😀.prmz",
      deep + "/настройки.prmz",
  };
  for (const std::string& name : names) {
    std::filesystem::path path = PathFromText(name);
    EXPECT_EQ(PathText(path), name);
    std::filesystem::create_directories(path.parent_path());
    std::vector<uint8_t> bytes{1, 2, 3, 0xFF, 0};
    WriteFileReplacing(path, bytes);
    EXPECT_EQ(ReadWholeFile(path), bytes) << name;
    std::filesystem::path temp = path;
    temp += ".tmp";
    EXPECT_FALSE(std::filesystem::exists(temp)) << "no temporary file is left beside " << name;
  }
}

TEST(FileIo, FailuresNameThePathAsTheUserWroteItAndKeepTheSystemsCode) {
  test::TempDir dir;
  std::string folder = PathText(dir.path) + "/Прошивки №1 ✓";
  std::filesystem::create_directory(PathFromText(folder));
  // No file system takes a name of 300 characters in one folder.
  std::string refused = folder + "/" + std::string(300, 'x') + ".prmz";
  struct Case {
    const char* what;
    std::function<void()> call;
    std::string message_start;
  };
  const Case cases[] = {
      {"a file that does not exist", [&] { ReadWholeFile(PathFromText(folder + "/нет.rom")); },
       texts::kCannotReadFile + folder + "/нет.rom: "},
      {"a folder read as a file", [&] { ReadWholeFile(PathFromText(folder)); },
       texts::kCannotReadFile + folder + ": "},
      {"a write into a folder that does not exist",
       [&] { WriteFileReplacing(PathFromText(folder + "/нет/x.prmz"), {1}); },
       texts::kCannotWriteFile + folder + "/нет/x.prmz: "},
      {"a write check there", [&] { CheckFileWritable(PathFromText(folder + "/нет/x.prmz")); },
       texts::kCannotWriteFile + folder + "/нет/x.prmz: "},
      {"a write check of a refused name", [&] { CheckFileWritable(PathFromText(refused)); },
       texts::kCannotWriteFile + refused + ": "},
  };
  for (const Case& c : cases) {
    auto [message, code] = Raised(c.call);
    EXPECT_EQ(message.rfind(c.message_start, 0), 0u) << c.what << ": " << message;
    EXPECT_GT(message.size(), c.message_start.size()) << c.what << ": the system's reason";
    EXPECT_TRUE(code) << c.what;
  }
  EXPECT_TRUE(FilesIn(PathFromText(folder)).empty());
}

TEST(FileIo, WriteCheckLeavesTheFolderAsItWas) {
  test::TempDir dir;
  std::filesystem::path target = PathFromText(PathText(dir.path) + "/настройки ✓.prmz");
  CheckFileWritable(target);
  EXPECT_TRUE(FilesIn(dir.path).empty()) << "nothing is made by the check";

  // An older file of that name, and a temporary file an earlier run left: both stay.
  WriteFileReplacing(target, {'o', 'l', 'd'});
  std::filesystem::path temp = target;
  temp += ".tmp";
  WriteFileReplacing(temp, {'t'});
  CheckFileWritable(target);
  EXPECT_EQ(ReadWholeFile(target), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(ReadWholeFile(temp), (std::vector<uint8_t>{'t'}));
}

TEST(FileIo, NumberedNamesGoBeforeTheExtension) {
  EXPECT_EQ(NumberedName("2026_02_03_09_05.prmz", 1), "2026_02_03_09_05.prmz");
  EXPECT_EQ(NumberedName("2026_02_03_09_05.prmz", 2), "2026_02_03_09_05_2.prmz");
  EXPECT_EQ(NumberedName(PathFromText("копии/настройки.prmz"), 12),
            PathFromText("копии/настройки_12.prmz"));
  EXPECT_EQ(NumberedName("noext", 3), "noext_3");
}

TEST(FileIo, AFreeNameNeverReplacesAFile) {
  test::TempDir dir;
  std::filesystem::path target = PathFromText(PathText(dir.path) + "/настройки.prmz");
  std::vector<std::vector<uint8_t>> contents = {{'1'}, {'2'}, {'3'}};
  std::vector<std::filesystem::path> written;
  for (const auto& bytes : contents)
    written.push_back(WriteFileUnderFreeName(target, bytes));
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[0], target);
  EXPECT_EQ(written[1], NumberedName(target, 2));
  EXPECT_EQ(written[2], NumberedName(target, 3));
  for (size_t i = 0; i < written.size(); ++i)
    EXPECT_EQ(ReadWholeFile(written[i]), contents[i]);
  // A folder in the way of a name is passed over as a taken name; no temporary file stays.
  std::filesystem::create_directory(NumberedName(target, 4));
  EXPECT_EQ(WriteFileUnderFreeName(target, {'5'}), NumberedName(target, 5));
  EXPECT_EQ(FilesIn(dir.path).size(), 5u);

  auto [message, code] =
      Raised([&] { WriteFileUnderFreeName(dir.path / "no folder" / "a.prmz", {1}); });
  EXPECT_EQ(message.rfind(
                texts::kCannotWriteFile + PathText(dir.path / "no folder" / "a.prmz") + ": ", 0),
            0u)
      << message;
  EXPECT_TRUE(code);
}

}  // namespace
}  // namespace qv
