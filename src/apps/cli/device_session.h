#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/cli/commands.h"
#include "apps/cli/connection_cancel.h"
#include "apps/cli/json_result.h"
#include "apps/cli/terminal_ui.h"
#include "jobs/device_waits.h"
#include "jobs/job_context.h"
#include "link/KV_RS232.h"
#include "link/link_observer.h"
#include "platform/message_pump.h"
#include "platform/table_serial_platform.h"

namespace qv::cli {

// The serial ports a command works with and the port it uses, from --device, --port or --auto.
struct Target {
  // Shared with the line that holds its fixture's port, when the command runs in a line.
  std::shared_ptr<platform::SerialPlatform> platform;
  int port = 0;           // 0: the automatic search finds it
  std::string port_text;  // how messages name the port: "the device PATH", "COMn (PATH)"; empty
                          // while the automatic search has not found it
  std::unique_ptr<platform::DeviceRegistry> registry;
};

// Resolves --device, --port or --auto; nothing after the problem has been written. A named port
// must be there now, unless the command waits for the device to be plugged back in or is a line,
// which waits for a device to be plugged in. A command that a line runs gets the line's port.
std::optional<Target> ChooseTarget(const Options& options, Environment& env);

// The link and the terminal user interface of one command that talks to the device, and what the
// jobs take from the front end: the device search before a job and the look at the device for
// the waits.
class DeviceSession {
 public:
  DeviceSession(Environment& env, const Options& options, Target target);
  ~DeviceSession();

  TKV_RS& Link() { return link_; }
  TerminalUI& UI() { return ui_; }
  ConnectionCancel& Cancel() { return cancel_; }
  platform::Clock& Clock() { return clock_; }

  // The jobs' first step. --auto runs the main window's search, which leaves the port it finds
  // open; a named port is opened the same way, and so is the port a line holds its device on. A
  // port that is there but cannot be had (held by another program, no permission) ends the
  // command at once with the system's reason, which the link keeps, instead of the connection
  // wait running out.
  bool FindDevicePort();

  // One look at the device for the waits: whether it answers Identify now (in a line: the device
  // in the line's fixture).
  bool DeviceAnswers();
  // The waits' view of the device: its look, the clock, Ctrl-C and the stage lines.
  DeviceWatch Watch();

  // restore --wait-replug: watches the device go away and come back in place of the question;
  // true when it is back and the settle time has passed.
  bool WaitForReplug();
  std::optional<WaitOutcome> Replug() const { return replug_; }

 private:
  Environment& env_;
  const Options& options_;
  ConnectionCancel cancel_;
  InterruptibleClock clock_;
  TerminalUI ui_;
  Target target_;
  // The link's messages reach the terminal, except its port scan's at its making while the
  // device is unplugged on purpose (restore --wait-replug).
  class LinkMessages final : public Messages {
   public:
    LinkMessages(Messages& ui, bool quiet_at_first) : quiet(quiet_at_first), ui_(ui) {}
    void ShowError(const std::string& text) override {
      if (!quiet) ui_.ShowError(text);
    }
    void ShowInfo(const std::string& text) override { ui_.ShowInfo(text); }
    int AskYesNo(const std::string& text) override { return ui_.AskYesNo(text); }
    bool quiet = false;

   private:
    Messages& ui_;
  };
  LinkMessages link_messages_;
  platform::NullMessagePump pump_;
  IdentityWatch identity_;
  LinkObserverList observers_;
  TKV_RS link_;
  std::vector<std::string> instances_;
  std::optional<WaitOutcome> replug_;
};

// A job run as a command on the device: the port chosen, the session made, the job run with the
// jobs' context, its result told to --json, and its exit status. A failure the job leaves to the
// top-level error report is shown as the desktop program's error box would show it.
using DeviceJob = std::function<JobResult(DeviceSession&, JobContext&)>;
int RunDeviceJob(const Options& options, Environment& env, const DeviceJob& job);

}  // namespace qv::cli
