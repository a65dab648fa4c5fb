/*
 * Reads registry keys and values through the wide API and hands the text back as UTF-8. A RegKey
 * opens its key read-only when constructed, keeps a null handle if that fails, and closes a held
 * handle when destroyed. Text reports read failures as Exception, while SubkeyNames and Dword fold
 * them into empty results.
 */
#include "platform/win32/registry_key_win32.h"

#include "common/exception.h"
#include "platform/win32/text_win32.h"
#include "platform/win32/win32_error.h"

namespace qv::platform::win32 {

RegKey::RegKey(HKEY root, const std::string& path) {
  // Any failure leaves key_ null, which operator bool reports; no error code is kept.
  if (::RegOpenKeyExW(root, Utf8ToWide(path).c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS)
    key_ = nullptr;
}

RegKey::~RegKey() {
  if (key_) ::RegCloseKey(key_);
}

std::vector<std::string> RegKey::SubkeyNames() const {
  std::vector<std::string> names;
  if (!key_) return names;
  DWORD count = 0;
  DWORD longest = 0;
  if (::RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    return names;
  }
  // The longest name is counted in characters without its terminating zero, hence the extra one.
  std::wstring name(longest + 1, L'\0');
  for (DWORD i = 0; i < count; ++i) {
    // RegEnumKeyExW overwrites size with the name's length, so it is reset each pass; a failing
    // subkey is skipped.
    DWORD size = static_cast<DWORD>(name.size());
    LONG r = ::RegEnumKeyExW(key_, i, name.data(), &size, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r == ERROR_SUCCESS) names.push_back(WideToUtf8(std::wstring_view(name.data(), size)));
  }
  return names;
}

std::optional<std::string> RegKey::Text(const std::string& value) const {
  std::wstring name = Utf8ToWide(value);
  DWORD type = 0;
  DWORD size = 0;
  LONG r = ::RegQueryValueExW(key_, name.c_str(), nullptr, &type, nullptr, &size);
  if (r == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (r != ERROR_SUCCESS) throw Exception("Failed to get data for '" + value + "'", ErrorCodeOf(r));
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    throw Exception("Invalid data type for '" + value + "'", ErrorCodeOf(ERROR_INVALID_DATATYPE));
  }
  // The size is in bytes; an odd last byte of a damaged value is dropped.
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  // For example, "COM5" stored with its zero is 10 bytes: the buffer holds 6 characters (12 bytes
  // of room), the read sets room to 10, the resize keeps 5 characters, and the zero is then
  // popped.
  DWORD room = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  r = ::RegQueryValueExW(key_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                         &room);
  if (r != ERROR_SUCCESS) throw Exception("Failed to get data for '" + value + "'", ErrorCodeOf(r));
  // The stored size counts the terminating zero when there is one; a value written without it
  // is taken as it stands.
  text.resize(room / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0')
    text.pop_back();
  return WideToUtf8(text);
}

std::optional<uint32_t> RegKey::Dword(const std::string& value) const {
  DWORD type = 0;
  DWORD data = 0;
  DWORD size = sizeof(data);
  if (::RegQueryValueExW(key_, Utf8ToWide(value).c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
      type != REG_DWORD) {
    return std::nullopt;
  }
  return data;
}

}  // namespace qv::platform::win32
