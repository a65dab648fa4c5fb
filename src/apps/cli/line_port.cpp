#include "apps/cli/line_port.h"

#include <filesystem>
#include <system_error>

#include "apps/cli/command_output.h"
#include "common/exception.h"
#include "jobs/file_io.h"
#include "jobs/trace_writer.h"
#include "platform/device_registry.h"
#include "platform/port_table.h"
#include "platform/table_serial_platform.h"
#include "shell/device_look.h"

namespace qv::cli {
namespace {

// The device path that path leads to now (through links); the path itself when it leads nowhere
// or is no file system path (a Windows device name).
std::string Resolved(const std::string& path) {
  std::error_code ec;
  std::filesystem::path target = std::filesystem::canonical(PathFromText(path), ec);
  return ec ? path : PathText(target);
}

}  // namespace

PortRow DescribeDevicePath(const std::string& path, const platform::PortTable& table,
                           platform::DeviceRegistry* registry) {
  PortRow row;
  row.path = Resolved(path);
  if (int n = table.NumberOf(row.path)) {
    platform::TableSerialPlatform ports(table);
    row = DescribePort(ports, registry, n);
  }
  if (row.socket.empty() && row.path != path) row.socket = path;
  return row;
}

LinePort::LinePort(Target target, const Options& options, Environment& env)
    : env_(env),
      inner_(std::move(target.platform)),
      keeping_(std::make_shared<platform::KeepingSerialPlatform>(*inner_)),
      named_port_(target.port),
      port_text_(std::move(target.port_text)),
      search_(std::move(target.registry)) {
  if (options.port_choice == PortChoice::kDevice) named_path_ = inner_->DevicePath(named_port_);
  if (!search_ && env.make_registry) details_ = env.make_registry();
}

LinePort::~LinePort() {
  keeping_->Release();
}

bool LinePort::Present(int n) {
  return n != 0 && n == Kept() ? keeping_->KeptPortWorks() : keeping_->Probe(n);
}

std::optional<int> LinePort::Find() {
  if (!search_) return named_port_;
  try {
    return FindDevicePortQuietly(*keeping_, *search_, env_.clock, HeldPorts::kPassOver);
  } catch (const Exception&) {
    // A friendly name that cannot be read: no device to be had there now.
    return std::nullopt;
  }
}

bool LinePort::Answers(int n) {
  return DeviceAnswers(*keeping_, nullptr, n, env_.clock, env_.trace);
}

bool LinePort::Look() {
  if (int kept = keeping_->Kept()) {
    // A device pulled is seen at once on its kept port, before a request waits out its tries.
    if (keeping_->KeptPortWorks() && Answers(kept)) return true;
    keeping_->Release();
    return false;
  }
  std::optional<int> n = Find();
  if (!n) return false;
  std::error_code ec;
  // Kept before it is asked: another line that finds the port now passes over it.
  if (!keeping_->Keep(*n, ec)) return false;
  if (!Answers(*n)) {
    keeping_->Release();
    return false;
  }
  described_ = Describe(*n);
  return true;
}

PortRow LinePort::Describe(int n) const {
  platform::DeviceRegistry* registry = search_ ? search_.get() : details_.get();
  if (named_path_.empty()) return DescribePort(*keeping_, registry, n);
  TIniFile ini = ReadIni(env_);
  return DescribeDevicePath(named_path_, platform::PortTable::ForThisSystem(&ini), registry);
}

}  // namespace qv::cli
