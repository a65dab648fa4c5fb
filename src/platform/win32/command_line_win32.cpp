#include "platform/command_line.h"
#include "platform/win32/text_win32.h"
#include "platform/win32/windows_api.h"

#include <shellapi.h>

namespace qv::platform {

std::vector<std::string> CommandLineArguments(int, char**) {
  // The argv of main holds the arguments in the ANSI code page: a letter outside it (Cyrillic
  // under an English code page, "№" or "✓" under any) has already become "?" there.
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (!wide) return args;
  for (int i = 1; i < count; ++i)
    args.push_back(win32::WideToUtf8(wide[i]));
  ::LocalFree(wide);
  return args;
}

}  // namespace qv::platform
