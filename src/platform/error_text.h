#pragma once

#include <string>
#include <system_error>

namespace qv::platform {

// The system's own words for an error, as UTF-8 text for the program's messages. On Windows a
// system error's text comes in the user's language; std::error_code::message gives it in the
// ANSI code page there, which a UTF-8 console or a UTF-16 box shows as garbage.
std::string ErrorText(const std::error_code& ec);

}  // namespace qv::platform
