#include "shell/in_out_error.h"

namespace qv {
namespace {

// The system's code is compared through its portable condition, so a Windows error (from the
// wide file functions) reads as its POSIX counterpart.
std::string InOutText(std::error_code code) {
  std::error_condition condition = code.default_error_condition();
  if (condition == std::errc::no_such_file_or_directory ||
      condition == std::errc::not_a_directory) {
    return "File not found";
  }
  if (condition == std::errc::permission_denied ||
      condition == std::errc::operation_not_permitted ||
      condition == std::errc::read_only_file_system) {
    return "File access denied";
  }
  if (condition == std::errc::no_space_on_device) return "Disk full";
  return "I/O error " + std::to_string(code.value());
}

}  // namespace

Exception InOutError(std::error_code code) {
  return Exception(InOutText(code), code);
}

}  // namespace qv
