#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/output_file.h"
#include "platform/posix/unique_fd.h"

namespace qv::platform {
namespace {

std::error_code LastError() {
  return std::error_code(errno, std::generic_category());
}

class PosixOutputFile final : public OutputFile {
 public:
  explicit PosixOutputFile(UniqueFd fd) : fd_(std::move(fd)) {}

  std::error_code Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_.Get(), bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n < 0 ? LastError() : std::make_error_code(std::errc::io_error);
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
  }

 private:
  UniqueFd fd_;
};

}  // namespace

std::unique_ptr<OutputFile> CreateOutputFile(const std::filesystem::path& path, CreateMode mode,
                                             std::error_code& ec) {
  ec.clear();
  // With O_APPEND the kernel moves to the end and writes under the file's lock in one step, so
  // writes of other processes to the same file come before or after this one, never inside it.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  switch (mode) {
    case CreateMode::kReplace:
      flags |= O_TRUNC;
      break;
    case CreateMode::kNew:
      flags |= O_EXCL;
      break;
    case CreateMode::kAppend:
      flags |= O_APPEND;
      break;
  }
  UniqueFd fd(::open(path.c_str(), flags, 0666));
  if (!fd) {
    ec = LastError();
    return nullptr;
  }
  return std::make_unique<PosixOutputFile>(std::move(fd));
}

bool PathExists(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

std::error_code CreateFolders(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return ec;
}

bool IsFolder(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<std::filesystem::path> FilesInFolder(const std::filesystem::path& folder,
                                                 std::error_code& ec) {
  std::vector<std::filesystem::path> files;
  ec.clear();
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code kind;
    // A link is not followed: what it leads to is not this folder's file.
    if (std::filesystem::is_regular_file(it->symlink_status(kind))) files.push_back(it->path());
  }
  return files;
}

std::error_code RemoveFile(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return LastError();
  return {};
}

}  // namespace qv::platform
