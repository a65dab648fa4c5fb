/*
 * Checks ParsePortName against a table of texts that must or must not name a port, each with the
 * number and form expected. From the rows: after "COM" the number runs from 1 to 999 with no
 * leading zero and the letters may be in any case; the "\\.\" and "\\?\" prefixes give
 * kDevicePath. A bare number also runs from 1 to 999 but may carry a leading zero, so "05" gives
 * 5.
 */
#include <gtest/gtest.h>

#include "platform/port_name.h"

namespace qv::platform {
namespace {

TEST(ParsePortName, EveryFormAndWhatIsNoPortName) {
  using F = PortNameForm;
  struct Case {
    const char* text;
    std::optional<int> number;
    // Plain names are the common row, so those rows give only the text and the number.
    F form = F::kName;
  };
  const Case cases[] = {
      {"COM5", 5},
      {"com12", 12},
      {"cOm7", 7},
      {"COM32", 32},
      {"COM132", 132},
      {"\\\\.\\COM5", 5, F::kDevicePath},
      {"\\\\?\\com17", 17, F::kDevicePath},
      {"5", 5, F::kNumber},
      {"05", 5, F::kNumber},
      {"999", 999, F::kNumber},
      // No port name: the letters, the number or the prefix are wrong.
      {"COM", {}},
      {"COMX", {}},
      {"COM5x", {}},
      {"COM 5", {}},
      {"COM0", {}},
      {"COM05", {}},
      {"COM-1", {}},
      {"COM+1", {}},
      {"COM1000", {}},
      {"CON5", {}},
      {"\\\\.\\COM", {}},
      {"\\\\.\\5", {}},
      {"\\\\.\\COM05", {}},
      {"\\\\x\\COM5", {}},
      {"\\\\.COM5", {}},
      {"/dev/ttyACM0", {}},
      {"0", {}},
      {"1000", {}},
      {"-5", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto name = ParsePortName(c.text);
    // An ASSERT here ends the whole test at the first mismatch, so *c.number below is only read
    // for rows that expect a number.
    ASSERT_EQ(name.has_value(), c.number.has_value());
    if (!name) continue;
    EXPECT_EQ(name->number, *c.number);
    EXPECT_EQ(name->form, c.form);
  }
}

}  // namespace
}  // namespace qv::platform
