#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/file_replace.h"
#include "platform/posix/unique_fd.h"

namespace qv::platform {
namespace {

std::error_code LastError() {
  return std::error_code(errno, std::generic_category());
}

std::error_code WriteAll(int fd, const uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? LastError() : std::make_error_code(std::errc::io_error);
    done += static_cast<size_t>(n);
  }
  return {};
}

// The folder's entry for the new name must reach the disk too, or the rename may be lost.
void SyncFolder(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(fd.Get());
}

// Writes the bytes to a new file at temp and forces them to the disk.
std::error_code WriteTemporary(const std::filesystem::path& temp, const uint8_t* data,
                               size_t size) {
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd) return LastError();
  std::error_code ec = WriteAll(fd.Get(), data, size);
  if (!ec && ::fsync(fd.Get()) != 0) ec = LastError();
  // Closed here, not by the owner: a failing close can mean the data did not reach the disk.
  if (::close(fd.Release()) != 0 && !ec) ec = LastError();
  return ec;
}

// Gives temp the name path unless a file of that name exists, in one step where the file system
// can: rename without replacing (Linux), else a second name for the file (a hard link). Only a
// file system that has neither (FAT and some network shares) gets a look before the rename, which
// another program could beat by a moment.
std::error_code RenameIfFree(const std::filesystem::path& temp, const std::filesystem::path& path) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return LastError();
#endif
  if (::link(temp.c_str(), path.c_str()) == 0) {
    ::unlink(temp.c_str());
    return {};
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return LastError();
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return std::make_error_code(std::errc::file_exists);
  if (::rename(temp.c_str(), path.c_str()) != 0) return LastError();
  return {};
}

}  // namespace

std::error_code ReplaceFileContents(const std::filesystem::path& path, const uint8_t* data,
                                    size_t size) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  std::error_code ec = WriteTemporary(temp, data, size);
  if (!ec && ::rename(temp.c_str(), path.c_str()) != 0) ec = LastError();
  if (ec) {
    ::unlink(temp.c_str());
    return ec;
  }
  SyncFolder(path);
  return {};
}

std::error_code CreateFileContents(const std::filesystem::path& path, const uint8_t* data,
                                   size_t size) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return std::make_error_code(std::errc::file_exists);
  std::filesystem::path temp = path;
  temp += "." + std::to_string(::getpid()) + ".tmp";
  std::error_code ec = WriteTemporary(temp, data, size);
  if (!ec) ec = RenameIfFree(temp, path);
  if (ec) {
    ::unlink(temp.c_str());
    return ec;
  }
  SyncFolder(path);
  return {};
}

std::error_code CheckReplaceable(const std::filesystem::path& path) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  bool made = static_cast<bool>(fd);
  if (!made && errno == EEXIST) fd.Reset(::open(temp.c_str(), O_WRONLY | O_CLOEXEC));
  if (!fd) return LastError();
  fd.Reset();
  if (made) ::unlink(temp.c_str());
  return {};
}

}  // namespace qv::platform
