/*
 * Turns an error code into the message its own category gives for it.
 */
#include "platform/error_text.h"

namespace qv::platform {

std::string ErrorText(const std::error_code& ec) {
  return ec.message();
}

}  // namespace qv::platform
