/*
 * Parses the three spellings of a COM port name into a number and its form, and formats COMn back.
 * A device-namespace prefix is tried first, then the COM name, then a bare number; only the bare
 * number may have leading zeros.
 */
#include "platform/port_name.h"

namespace qv::platform {
namespace {

constexpr int kHighestNumber = 999;
constexpr std::string_view kDevicePrefixes[] = {"\\\\.\\", "\\\\?\\"};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Decimal digits only, their value 1..kHighestNumber; with leading zeros only when allowed.
std::optional<int> NumberOf(std::string_view digits, bool leading_zeros) {
  if (digits.empty() || (!leading_zeros && digits.front() == '0')) return std::nullopt;
  int n = 0;
  for (char c : digits) {
    if (!IsDigit(c)) return std::nullopt;
    n = n * 10 + (c - '0');
    // Checked after each digit, so a long run of digits stops at the first value above 999 and
    // never overflows.
    if (n > kHighestNumber) return std::nullopt;
  }
  if (n < 1) return std::nullopt;
  return n;
}

// "COM" in any letter case, followed by the number.
std::optional<int> NumberOfName(std::string_view text) {
  if (text.size() < 3) return std::nullopt;
  for (size_t i = 0; i < 3; ++i) {
    // Clearing bit 0x20 turns ASCII lowercase letters into capitals, so "com5" reads as COM5.
    if ((text[i] & ~0x20) != "COM"[i]) return std::nullopt;
  }
  return NumberOf(text.substr(3), false);
}

}  // namespace

std::optional<PortName> ParsePortName(std::string_view text) {
  for (std::string_view prefix : kDevicePrefixes) {
    if (text.starts_with(prefix)) {
      auto n = NumberOfName(text.substr(prefix.size()));
      // Once a prefix matches, only a COM name may follow: "\\.\5" is no port name.
      if (!n) return std::nullopt;
      return PortName{*n, PortNameForm::kDevicePath};
    }
  }
  if (auto n = NumberOfName(text)) return PortName{*n, PortNameForm::kName};
  if (auto n = NumberOf(text, true)) return PortName{*n, PortNameForm::kNumber};
  return std::nullopt;
}

std::string ComName(int n) {
  return "COM" + std::to_string(n);
}

}  // namespace qv::platform
