#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/windows_api.h"

namespace qv::platform::win32 {

// An open registry key, read-only (KEY_READ; keys are never created), closed on every way out.
// Keys and values are read through the wide API: a driver's friendly name is in the system's
// language (Cyrillic on a Russian Windows), and the program's texts are UTF-8 whatever the ANSI
// code page is.
class RegKey {
 public:
  RegKey(HKEY root, const std::string& path);
  ~RegKey();
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  explicit operator bool() const { return key_ != nullptr; }
  HKEY Get() const { return key_; }

  // The names of the key's subkeys in the order the system enumerates them.
  std::vector<std::string> SubkeyNames() const;
  // A text value; nothing when the value is missing. A value that cannot be read or is not text
  // raises Exception with the system's reason.
  std::optional<std::string> Text(const std::string& value) const;
  // A REG_DWORD value; nothing when it is missing or of another type.
  std::optional<uint32_t> Dword(const std::string& value) const;

 private:
  HKEY key_ = nullptr;
};

}  // namespace qv::platform::win32
