#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/cli/connection_cancel.h"
#include "apps/cli/device_port.h"
#include "apps/cli/environment.h"
#include "apps/cli/job_plan.h"
#include "apps/cli/json_result.h"
#include "apps/cli/options.h"
#include "apps/cli/terminal_ui.h"
#include "jobs/device_waits.h"
#include "jobs/job_context.h"
#include "link/KV_RS232.h"
#include "link/link_observer.h"
#include "platform/message_pump.h"

namespace qv::cli {

// The link and the terminal user interface of one command that talks to the device, on the port
// its plan gives, and what the jobs take from the front end: the device search before a job and
// the look at the device for the waits.
class DeviceSession {
 public:
  DeviceSession(Environment& env, const Options& options, const JobPlan& plan, DevicePort& port);
  ~DeviceSession();

  TKV_RS& Link() { return link_; }
  TerminalUI& UI() { return ui_; }
  ConnectionCancel& Cancel() { return cancel_; }
  platform::Clock& Clock() { return clock_; }
  const JobPlan& Plan() const { return plan_; }

  // The jobs' first step. --auto runs the main window's search, which leaves the port it finds
  // open; a named port is opened the same way, looked for afresh (a device plugged back in since
  // the link was made is there now). A port that is there but cannot be had (held by another
  // program, no permission) ends the command at once with the system's reason, which the link
  // keeps, instead of the connection wait running out.
  bool FindDevicePort();

  // The waits' view of the device: the port's look, the clock, Ctrl-C and the stage lines.
  DeviceWatch Watch();
  // Whether the port the link works on is there now, found out without a word to the device.
  bool PortPresent() { return port_.Present(link_.PortNumber); }

  // restore --wait-replug: watches the device go away and come back in place of the question;
  // true when it is back and the settle time has passed.
  bool WaitForReplug();
  std::optional<WaitOutcome> Replug() const { return replug_; }

 private:
  Environment& env_;
  const Options& options_;
  const JobPlan& plan_;
  DevicePort& port_;
  // The port the session started on, which messages name once it has gone.
  const int first_port_;
  ConnectionCancel cancel_;
  InterruptibleClock clock_;
  TerminalUI ui_;
  // The link's messages reach the terminal, except its port scan's at its making while the
  // device may be away (re-plugged, or still to be plugged in).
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

// A job run as a command on the device: the port taken from the plan (or chosen by the options),
// the session made, the job run with the jobs' context, its result told to the plan's result,
// and its exit status. A failure the job leaves to the top-level error report is shown as the
// desktop program's error box would show it.
using DeviceJob = std::function<JobResult(DeviceSession&, JobContext&)>;
int RunDeviceJob(const Options& options, Environment& env, const JobPlan& plan,
                 const DeviceJob& job);

// The files a job wrote, what its read-back found, the digests of what went in and came out, and
// its comparison, into a command's result.
void TellResult(const JobResult& job, CommandResult& result);

}  // namespace qv::cli
