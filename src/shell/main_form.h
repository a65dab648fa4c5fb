#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jobs/job_context.h"
#include "jobs/job_ui.h"
#include "link/KV_RS232.h"
#include "platform/app_folders.h"
#include "shell/main_form_view.h"

namespace qv {

class TKV_RS232_SetNumDlg;
class TraceWriter;
struct Finding;
namespace platform {
class ConnectionFacts;
class DeviceRegistry;
}  // namespace platform

// Everything the main window's logic works with, passed in by the program entry (or a test).
struct TMainFormDeps {
  TMainFormView& view;
  TKV_RS232_SetNumDlg& port_chooser;
  platform::SerialPlatform& ports;
  platform::DeviceRegistry& registry;
  platform::Clock& clock;
  platform::MessagePump& pump;
  // The full path of the running executable: its folder becomes the current directory and its
  // name gives the ini file and the title of the error box.
  std::filesystem::path executable;
  // What the system says of the way to the device, for the diagnosis; null: this system's own.
  platform::ConnectionFacts* facts = nullptr;
};

// The main window's logic: the start-up and close sequences, the port chooser button, the hidden
// automatic-search box and the three job buttons. It is the jobs' user interface as well: the
// messages, the progress dialog and the file dialogs go to the view.
class TMainForm final : public JobUI {
 public:
  static constexpr const char* kCaption = "Quorvane Holtek  (Версия 04.05.22)";
  static constexpr const char* kFirmwareFilter = "Файлы прошивок (*.rom)|*.rom";
  static constexpr const char* kSettingsFilter = "Файлы настроек (*.prmz)|*.prmz";
  static constexpr const char* kBundleQuestion = "Сохранить отчёт для службы поддержки?";
  static constexpr const char* kBundleFilter = "Отчёт для службы поддержки (*.zip)|*.zip";

  explicit TMainForm(TMainFormDeps deps);
  ~TMainForm() override;

  // Runs one event handler as the application does: an error that escapes it is shown in the
  // top-level error box. Returns false when the handler raised.
  bool Run(const std::function<void()>& handler);

  void FormShow();
  void FormClose();
  // A window whose job is still running must not close under it.
  bool CanClose() const { return !guard_.Busy(); }
  void cbAutoClick(bool checked);
  void bRS232Click();
  void bGetParamsClick();
  void bLoadProgClick();
  void bSetParamsClick();
  // The service button: the firmware uploaded with the device's settings kept (RunDesktopService).
  void bServiceClick();
  // The connection diagnosis: its finding in an Information box, then the offer to save the
  // support bundle. Only Identify is sent.
  void bDoctorClick();

  // The device search before each job.
  bool FindDevicePort();
  // Makes the program's working folder the current directory, where a backup lands under its
  // bare name: the executable's folder, or the user's documents folder when the program is
  // installed.
  void EnterProgramFolder();

  // JobUI, for the jobs.
  void ShowError(const std::string& text) override;
  void ShowInfo(const std::string& text) override;
  int AskYesNo(const std::string& text) override;
  std::unique_ptr<ProgressDialog> CreateProgress() override;
  std::optional<std::filesystem::path> ChooseFirmwareFile() override;
  std::optional<std::filesystem::path> ChooseSettingsFile() override;
  void ProcessMessages() override;

  // The one device link, created by the first FormShow (or by the first handler that needs it
  // when the start-up stopped before it).
  TKV_RS* DeviceLink() { return device_link_.get(); }
  bool AutoDetect = false;
  // An upload first copies the device's settings into the folder of safety copies; the ini key
  // SafetyCopy=0 of section "Common" turns it off.
  bool SafetyCopy = true;
  // Step 3 reads the device's areas and asks before it writes what it will change; the ini key
  // Preview=0 of section "Common" skips the question.
  bool Preview = true;
  // Step 3 and the service read the written settings back; the ini key Verify=0 of section
  // "Common" turns it off.
  bool Verify = true;
  // The instance list of the last device search (shown in the hidden Memo).
  std::vector<std::string> Memo;
  // The version words and the settings-area table of the last backup or restore.
  WindowFields Fields;

 private:
  TKV_RS& Link();
  // Where the program keeps its ini file and works, found out at the first need and kept: the
  // executable's folder, or for an installed program the user's config and documents folders.
  const platform::AppFolders& Folders();
  // Runs one job; the guard keeps a second one off the link meanwhile. With a trace folder the job
  // writes its trace, named after the job.
  void RunJob(const char* name, const std::function<JobResult(JobContext&)>& job);
  // The trace of a job about to run; null when the ini file asks for none, or when it cannot be
  // written (the user is told, and the job runs without one).
  std::unique_ptr<TraceWriter> OpenTrace(const char* job);
  // The diagnosis' facts: the ones passed in, else this system's, made at the first need.
  platform::ConnectionFacts& Facts();
  // Offers the support bundle with the diagnosis' finding and writes it where the user says.
  void OfferBundle(const Finding& finding);
  // The job buttons, and the port button, are disabled while a job runs.
  void JobStateChanged(bool busy);

  TMainFormDeps deps_;
  std::unique_ptr<TKV_RS> device_link_;
  TOpenDialogSetup open_dialog1_{kFirmwareFilter, {}};
  TOpenDialogSetup open_dialog2_{kSettingsFilter, {}};
  JobGuard guard_;
  std::optional<platform::AppFolders> folders_;
  // The folder for the jobs' traces (ini "Common", "TraceFolder"); empty: no trace.
  std::filesystem::path trace_folder_;
  std::unique_ptr<platform::ConnectionFacts> own_facts_;
  // The trace of the job that runs now, told the messages and the stages; null: none.
  TraceWriter* trace_ = nullptr;
};

}  // namespace qv
