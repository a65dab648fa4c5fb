#include "platform/error_text.h"
#include "platform/win32/text_win32.h"
#include "platform/win32/windows_api.h"

namespace qv::platform {

std::string ErrorText(const std::error_code& ec) {
  if (ec.category() != std::system_category()) return ec.message();
  wchar_t* text = nullptr;
  DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(ec.value()), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (n == 0 || !text) return "error " + std::to_string(ec.value());
  std::wstring wide(text, n);
  ::LocalFree(text);
  // The system's texts end in a full stop and a line end; the messages go on after them.
  while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ' ||
                           wide.back() == L'.')) {
    wide.pop_back();
  }
  return win32::WideToUtf8(wide);
}

}  // namespace qv::platform
