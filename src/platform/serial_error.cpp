/*
 * Gives SerialError codes their error category, named serial, with a readable message for each.
 */
#include <string>

#include "platform/serial_device.h"

namespace qv::platform {
namespace {

class SerialErrorCategoryImpl final : public std::error_category {
 public:
  const char* name() const noexcept override { return "serial"; }
  std::string message(int code) const override {
    switch (static_cast<SerialError>(code)) {
      case SerialError::kNotSerialPort:
        return "not a serial port";
    }
    // Codes with no case, such as 2, fall through to a message with the number: serial error 2.
    return "serial error " + std::to_string(code);
  }
};

}  // namespace

const std::error_category& SerialErrorCategory() {
  static const SerialErrorCategoryImpl category;
  return category;
}

}  // namespace qv::platform
