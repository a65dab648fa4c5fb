/*
 * Reads a whole file into memory, sized by fstat on the same descriptor that is then read. Any
 * failure is reported through ec and comes with an empty result.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_read.h"
#include "platform/posix/unique_fd.h"

namespace qv::platform {
namespace {

std::error_code LastError() {
  return std::error_code(errno, std::generic_category());
}

}  // namespace

std::vector<uint8_t> ReadFileContents(const std::filesystem::path& path, std::error_code& ec) {
  ec.clear();
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    ec = LastError();
    return {};
  }
  std::vector<uint8_t> bytes;
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) {
    ec = LastError();
  } else if (S_ISDIR(info.st_mode)) {
    // A folder opens for reading but is refused here rather than read.
    ec = std::make_error_code(std::errc::is_a_directory);
  } else {
    // The buffer takes the size at the moment of fstat; bytes the file gains after that are not
    // read.
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::read(fd.Get(), bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ec = LastError();
        break;
      }
      // The file shrank while it was read: what it holds now is what there is.
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    bytes.resize(done);
  }
  // On any error the caller gets nothing, never a partial read.
  if (ec) bytes.clear();
  return bytes;
}

}  // namespace qv::platform
