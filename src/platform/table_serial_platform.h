#pragma once

#include <memory>
#include <string>
#include <system_error>

#include "platform/port_table.h"
#include "platform/serial_port.h"

namespace qv::platform {

// The serial platform of this system, reaching COMn through a port table.
class TableSerialPlatform final : public SerialPlatform {
 public:
  explicit TableSerialPlatform(PortTable table) : table_(std::move(table)) {}

  bool Probe(int n) override;
  std::unique_ptr<SerialPort> Open(int n, std::error_code& ec) override;
  std::string DevicePath(int n) const override;

  const PortTable& Table() const { return table_; }

 private:
  PortTable table_;
};

}  // namespace qv::platform
