#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/append_file.h"
#include "platform/posix/unique_fd.h"

namespace qv::platform {
namespace {

std::error_code LastError() {
  return std::error_code(errno, std::generic_category());
}

// With O_APPEND the kernel moves to the end and writes under the file's lock in one step, so
// writes of other processes to the same file come before or after this one, never inside it.
class PosixAppendFile final : public AppendFile {
 public:
  explicit PosixAppendFile(UniqueFd fd) : fd_(std::move(fd)) {}

  std::error_code Append(std::string_view bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fd_.Get(), bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n < 0 ? LastError() : std::make_error_code(std::errc::io_error);
      done += static_cast<size_t>(n);
    }
    return {};
  }

 private:
  UniqueFd fd_;
};

}  // namespace

std::unique_ptr<AppendFile> OpenAppendFile(const std::filesystem::path& path, std::error_code& ec) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (!fd) {
    ec = LastError();
    return nullptr;
  }
  ec.clear();
  return std::make_unique<PosixAppendFile>(std::move(fd));
}

}  // namespace qv::platform
