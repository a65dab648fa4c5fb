/*
 * Describes the running Windows for reports. The name is the ProductName in the CurrentVersion
 * registry key, or "Windows". The version is major.minor.build from ntdll's RtlGetVersion. The
 * locale is the user's default locale name followed by the ANSI code page. The file also hands out
 * the Win32 connection facts.
 */
#include <string>

#include "platform/connection_facts.h"
#include "platform/win32/connection_facts_win32.h"
#include "platform/win32/registry_key_win32.h"
#include "platform/win32/system_library_win32.h"
#include "platform/win32/text_win32.h"

namespace qv::platform {
namespace {

// The system's own version numbers: RtlGetVersion tells them as they are, where GetVersionEx
// tells a program without the newest manifest an older Windows.
std::string VersionNumbers() {
  using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  HMODULE ntdll = win32::LoadSystemLibrary(L"ntdll.dll");
  auto get = ntdll ? reinterpret_cast<GetVersion>(
                         reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")))
                   : nullptr;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  // A missing ntdll, a missing export or a nonzero status leaves the version empty; it does not
  // fail the description.
  if (!get || get(&info) != 0) return {};
  return std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
         std::to_string(info.dwBuildNumber);
}

}  // namespace

std::unique_ptr<ConnectionFacts> MakeSystemConnectionFacts() {
  return win32::MakeWin32ConnectionFacts();
}

SystemDescription DescribeThisSystem() {
  SystemDescription system;
  win32::RegKey current(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
  try {
    // A key that did not open, an absent value or a read that throws all give "Windows".
    system.name = current ? current.Text("ProductName").value_or("Windows") : "Windows";
  } catch (const std::exception&) {
    system.name = "Windows";
  }
  system.version = VersionNumbers();
  wchar_t locale[LOCALE_NAME_MAX_LENGTH] = {};
  if (::GetUserDefaultLocaleName(locale, LOCALE_NAME_MAX_LENGTH) > 0)
    system.locale = win32::WideToUtf8(locale);
  // The code page is appended even when no locale name was read, so the field can be just " (code
  // page 1251)".
  system.locale += " (code page " + std::to_string(::GetACP()) + ")";
  return system;
}

}  // namespace qv::platform
