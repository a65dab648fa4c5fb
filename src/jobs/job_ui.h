#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/messages.h"

namespace qv {

// The progress dialog as a job drives it: a stage text, a 0..100 gauge, a Cancel button and the
// flag that the button sets. Destroying the object closes the dialog.
class ProgressDialog {
 public:
  virtual ~ProgressDialog() = default;
  virtual void SetLabel(const std::string& text) = 0;
  virtual void SetGauge(int percent) = 0;
  virtual void ShowGauge(bool visible) = 0;
  // Shows or hides the Cancel button (BitBtn1); once hidden, Cancel can no longer be pressed.
  virtual void ShowCancel(bool visible) = 0;
  virtual bool Cancelled() const = 0;
};

// What a job is doing with the device, for a front end that stops jobs by means of its own (the
// CLI's Ctrl-C): the Cancel button stays the progress dialog's, as it has always been.
enum class JobPhase {
  kIdle,        // no job is at the device: before it, after it, between the stages of a sequence
  kConnecting,  // waiting for the device to answer; nothing has been asked of it yet
  kWaiting,     // waiting for the device to be unplugged or plugged back in
  kOnDevice,    // the device has answered and the job reads from it or writes to it
};

// Everything a job needs from the user interface. The Qt view, the Win32 view and the CLI each
// implement it once; the jobs never see a toolkit.
class JobUI : public Messages {
 public:
  // Creates the progress dialog and shows it, not modal, over the main window.
  virtual std::unique_ptr<ProgressDialog> CreateProgress() = 0;
  // The file-open dialog for firmware images ("Файлы прошивок (*.rom)|*.rom"); nothing when the
  // user cancels.
  virtual std::optional<std::filesystem::path> ChooseFirmwareFile() = 0;
  // The file-open dialog for settings files ("Файлы настроек (*.prmz)|*.prmz").
  virtual std::optional<std::filesystem::path> ChooseSettingsFile() = 0;
  // Lets the application process its pending window messages once.
  virtual void ProcessMessages() = 0;
  // Told whenever the job enters another phase. The desktop programs have nothing to do with it.
  virtual void EnterPhase(JobPhase) {}
};

}  // namespace qv
