/*
 * Wraps the platform's file calls. It gives paths as UTF-8 text and turns their error codes into
 * an Exception worded "what + path: reason". WriteFileUnderFreeName walks NumberedName candidates
 * with a create-only write, so it never overwrites an existing file.
 */
#include "jobs/file_io.h"

#include <string>
#include <system_error>

#include "common/exception.h"
#include "jobs/job_texts.h"
#include "platform/error_text.h"
#include "platform/file_read.h"
#include "platform/file_replace.h"

namespace qv {
namespace {

// The action text runs straight into the path. The error code also travels inside the Exception
// for callers that test it.
[[noreturn]] void Fail(const char* what, const std::filesystem::path& path, std::error_code ec) {
  throw Exception(std::string(what) + PathText(path) + ": " + platform::ErrorText(ec), ec);
}

}  // namespace

std::string PathText(const std::filesystem::path& path) {
  // The UTF-8 code units are copied byte for byte into a plain string, with no conversion.
  std::u8string u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

std::filesystem::path PathFromText(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path) {
  std::error_code ec;
  std::vector<uint8_t> bytes = platform::ReadFileContents(path, ec);
  if (ec) Fail(texts::kCannotReadFile, path, ec);
  return bytes;
}

void WriteFileReplacing(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  if (std::error_code ec = platform::ReplaceFileContents(path, bytes.data(), bytes.size()))
    Fail(texts::kCannotWriteFile, path, ec);
}

std::filesystem::path NumberedName(const std::filesystem::path& path, int n) {
  // Any n of 1 or less, including 0 and negatives, returns the path unchanged.
  if (n <= 1) return path;
  // The number goes after the stem, which holds all but the last extension: "a.tar.gz" with 2
  // gives "a.tar_2.gz". A name without an extension just ends in "_2".
  std::filesystem::path numbered = path.parent_path() / path.stem();
  numbered += "_" + std::to_string(n);
  numbered += path.extension();
  return numbered;
}

std::filesystem::path WriteFileUnderFreeName(const std::filesystem::path& path,
                                             const std::vector<uint8_t>& bytes) {
  // More copies in one folder under one name than anyone makes by hand or by script.
  constexpr int kMaxNumber = 9999;
  std::error_code ec;
  for (int n = 1; n <= kMaxNumber; ++n) {
    std::filesystem::path candidate = NumberedName(path, n);
    ec = platform::CreateFileContents(candidate, bytes.data(), bytes.size());
    if (!ec) return candidate;
    // Only a taken name moves on to the next number. Any other error stops at once.
    if (ec != std::errc::file_exists) break;
  }
  // This is reached after an error other than a taken name, or when all 9999 names are taken. The
  // message names the path asked for, not the last candidate.
  Fail(texts::kCannotWriteFile, path, ec);
}

void CheckFileWritable(const std::filesystem::path& path) {
  if (std::error_code ec = platform::CheckReplaceable(path))
    Fail(texts::kCannotWriteFile, path, ec);
}

}  // namespace qv
