#pragma once

#include <memory>
#include <optional>
#include <string>

#include "apps/cli/device_port.h"
#include "platform/keeping_serial_platform.h"
#include "platform/port_table.h"
#include "shell/ports_listing.h"

namespace qv {
class LinkObserver;
}

namespace qv::cli {

// The port of a production line's fixture and the device in it. The line looks for a device as
// its port choice says: the port named by --device (resolved again at every look, so a socket's
// link reaches whatever tty the device got this time) or --port, or the automatic search, which
// passes over a port that another program holds. From the look at which a device answers, through
// its job, until it no longer answers, the line keeps its port open, so that no other program,
// nor another line's search, takes the device meanwhile. The jobs of the line's command reach the
// device through it: the port they open is the one kept.
class LinePort final : public DevicePort {
 public:
  // target: the line's port choice (ChooseTarget). The journal's details of a port (its USB
  // entry, socket and serial number) come from the automatic search's registry, else from one
  // that env makes, where this system has one.
  LinePort(Target target, const Options& options, Environment& env);
  ~LinePort();
  LinePort(const LinePort&) = delete;
  LinePort& operator=(const LinePort&) = delete;

  // One look at the fixture: whether a device is there and answers Identify. While a device is
  // kept only it is asked, and it is let go when it no longer answers (its port has gone, or it
  // is silent); with none kept, the port is looked for, kept and the device asked. Only
  // Identify is sent.
  bool Look() override;
  // The kept port: whether its handle still works (a device pulled says so at once); another
  // port: the system's probe.
  bool Present(int n) override;
  // The kept port's number; 0: none.
  int Kept() const { return keeping_->Kept(); }
  // Lets the kept port go.
  void Release() { keeping_->Release(); }

  // DevicePort, for the jobs on the kept device: the ports with the kept one among them, and the
  // kept port (before the first device: the port named, if any).
  platform::SerialPlatform& Ports() override { return *keeping_; }
  platform::DeviceRegistry* Search() override { return nullptr; }
  int Number() override { return Kept() ? Kept() : named_port_; }
  const std::string& Text() const override { return port_text_; }
  // Where the device that answered last was found, as the journal names it: the port's number
  // (0: none in the port table), its device path, and its USB entry, socket and serial number
  // where known.
  const PortRow& Described() const { return described_; }

 private:
  // The port to look at: the named one, or the one the search finds now.
  std::optional<int> Find();
  bool Answers(int n);
  PortRow Describe(int n) const;

  Environment& env_;
  std::shared_ptr<platform::SerialPlatform> inner_;
  std::shared_ptr<platform::KeepingSerialPlatform> keeping_;
  int named_port_ = 0;      // --device, --port: the port; 0: the automatic search
  std::string named_path_;  // --device: the path given
  std::string port_text_;   // how messages name a named port
  std::unique_ptr<platform::DeviceRegistry> search_;   // --auto
  std::unique_ptr<platform::DeviceRegistry> details_;  // the USB entries, for Describe
  PortRow described_;
};

// The row of --device PATH as the journal names it: the device path it leads to now, and, where
// the port table gives that path a COMn, that port's USB entry with its details; the path given
// is the socket when it is a link that the USB entry does not name. For tests: the table and the
// registry are passed in.
PortRow DescribeDevicePath(const std::string& path, const platform::PortTable& table,
                           platform::DeviceRegistry* registry);

}  // namespace qv::cli
