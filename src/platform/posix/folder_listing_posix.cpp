/*
 * Lists a folder's regular files, giving each one's size and modification time in local time with
 * its UTC offset.
 */
#include <sys/stat.h>
#include <time.h>

#include "platform/folder_listing.h"
#include "platform/output_file.h"

namespace qv::platform {

std::vector<ListedFile> ListFolder(const std::filesystem::path& folder, std::error_code& ec) {
  std::vector<ListedFile> listed;
  for (const std::filesystem::path& file : FilesInFolder(folder, ec)) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) continue;  // gone meanwhile
    struct tm local {};
    ::localtime_r(&info.st_mtime, &local);
    listed.push_back(
        {file, static_cast<uint64_t>(info.st_size),
         ZonedTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                   local.tm_min, local.tm_sec, static_cast<int>(local.tm_gmtoff / 60)}});
  }
  return listed;
}

}  // namespace qv::platform
