#include "shell/main_form.h"

#include <system_error>

#include "jobs/file_io.h"
#include "jobs/firmware_upload.h"
#include "jobs/job_trace.h"
#include "jobs/safety_copy.h"
#include "jobs/settings_backup.h"
#include "jobs/settings_restore.h"
#include "link/protocol.h"
#include "platform/app_folders.h"
#include "platform/error_text.h"
#include "platform/output_file.h"
#include "platform/process.h"
#include "shell/app_error.h"
#include "shell/connection_diagnosis.h"
#include "shell/desktop_service.h"
#include "shell/device_discovery.h"
#include "shell/in_out_error.h"
#include "shell/mini_file.h"
#include "shell/ports_listing.h"
#include "shell/progress_form.h"
#include "shell/support_bundle.h"

namespace qv {
namespace {

constexpr const char* kCommonSection = "Common";
constexpr const char* kAutoKey = "Auto";
constexpr const char* kWindowSection = "MainWindow";
// Our addition, for support: the folder where each job writes its wire trace. Read at start-up
// and never written, so it stays in the file as support wrote it.
constexpr const char* kTraceFolderKey = "TraceFolder";
// Our addition: Preview=0 lets step 3 write without first saying what it will change. Read at
// start-up and never written.
constexpr const char* kPreviewKey = "Preview";
// Our addition: Verify=0 lets step 3 and the service write without reading back. Read only.
constexpr const char* kVerifyKey = "Verify";
constexpr const char* kTraceNotWritten = "Не удалось создать файл трассировки ";
constexpr const char* kBundleNotWritten = "Не удалось записать файл ";

}  // namespace

TMainForm::TMainForm(TMainFormDeps deps) : deps_(std::move(deps)) {
  guard_.OnChange([this](bool busy) { JobStateChanged(busy); });
}

TMainForm::~TMainForm() = default;

bool TMainForm::Run(const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (const std::exception& e) {
    deps_.view.ShowApplicationError(ApplicationTitle(deps_.executable),
                                    TopLevelErrorText(e.what()));
    return false;
  }
}

void TMainForm::EnterProgramFolder() {
  // An installed program's working folder may be one of its own that does not exist yet
  // (Documents\Quorvane on Windows): it is made in the folder that holds it, as the ini file's
  // folder is when the ini file is made. A folder whose parent is gone is not made up.
  const std::filesystem::path& folder = Folders().documents;
  std::error_code ec;
  if (!platform::PathExists(folder) && platform::PathExists(folder.parent_path()))
    ec = platform::CreateFolders(folder);
  if (!ec) ec = platform::EnterFolder(folder);
  if (ec) throw InOutError(ec);
}

const platform::AppFolders& TMainForm::Folders() {
  if (!folders_) {
    folders_ = platform::AppFoldersFor(deps_.executable, TMIniFile::NameFor(deps_.executable));
  }
  return *folders_;
}

TKV_RS& TMainForm::Link() {
  if (!device_link_) {
    // The port manager's messages go through the form, so a job's trace records them too.
    device_link_ = std::make_unique<TKV_RS>(deps_.ports, *this, deps_.clock, deps_.pump);
    device_link_->SetChooser(&deps_.port_chooser);
  }
  return *device_link_;
}

void TMainForm::FormShow() {
  deps_.view.SetCaption(kCaption);
  EnterProgramFolder();
  TKV_RS& link = Link();
  AutoDetect = false;
  {
    TMIniFile ini(Folders().settings, deps_.executable);
    link.LoadSettings(ini);
    AutoDetect = ini.ReadBool(kCommonSection, kAutoKey, AutoDetect);
    SafetyCopy = SafetyCopyWanted(ini);
    Preview = ini.ReadBool(kCommonSection, kPreviewKey, true);
    Verify = ini.ReadBool(kCommonSection, kVerifyKey, true);
    ini.ReadWindowPlacement(kWindowSection, deps_.view);
    std::string traces = ini.ReadString(kCommonSection, kTraceFolderKey, "");
    // A relative folder lies beside the ini file.
    trace_folder_ =
        traces.empty() ? std::filesystem::path() : Folders().settings / PathFromText(traces);
  }
  // Both file dialogs open where step 1 and the service write their backups.
  open_dialog1_.initial_dir = open_dialog2_.initial_dir = Folders().documents;
  link.SetBaudRate(device::kBaudRate);
  link.SetActive(false);
  deps_.view.SetAutoChecked(AutoDetect);
  deps_.view.SetRS232Enabled(!AutoDetect);
}

void TMainForm::FormClose() {
  EnterProgramFolder();
  TMIniFile ini(Folders().settings, deps_.executable);
  // Only a start-up that stopped before the link was made leaves no port number to keep.
  if (device_link_) device_link_->SaveSettings(ini);
  ini.WriteBool(kCommonSection, kAutoKey, AutoDetect);
  ini.WriteWindowPlacement(kWindowSection, deps_.view);
}

void TMainForm::cbAutoClick(bool checked) {
  AutoDetect = checked;
  deps_.view.SetRS232Enabled(!AutoDetect);
}

void TMainForm::bRS232Click() {
  if (guard_.Busy()) return;
  TKV_RS& link = Link();
  link.SelectPort();
  link.SetActive(false);
}

bool TMainForm::FindDevicePort() {
  struct MemoUpdate {
    TMainForm& form;
    ~MemoUpdate() { form.deps_.view.SetMemoLines(form.Memo); }
  } memo_update{*this};
  return qv::FindDevicePort(AutoDetect, Link(), deps_.registry, Memo);
}

void TMainForm::RunJob(const char* name, const std::function<JobResult(JobContext&)>& job) {
  if (guard_.Busy()) return;
  TKV_RS& link = Link();
  std::unique_ptr<TraceWriter> trace = OpenTrace(name);
  // The trace observes the link for this job only, and goes on every way out of it.
  struct Traced {
    TMainForm& form;
    ~Traced() {
      form.Link().SetObserver(nullptr);
      form.trace_ = nullptr;
    }
  } traced{*this};
  trace_ = trace.get();
  link.SetObserver(trace_);
  JobContext ctx{link, this, deps_.clock, [this] { return FindDevicePort(); }, Fields, guard_};
  try {
    JobResult result = job(ctx);
    if (trace) trace->End(TraceEndStatus(result.outcome));
  } catch (const std::exception& e) {
    if (trace) {
      trace->Message(trace::EventKind::kError, TopLevelErrorText(e.what()));
      trace->End(kTraceEndFailed);
    }
    throw;
  }
}

std::unique_ptr<TraceWriter> TMainForm::OpenTrace(const char* job) {
  if (trace_folder_.empty()) return nullptr;
  std::filesystem::path path;
  std::error_code ec;
  auto trace = CreateJobTrace(trace_folder_, job, LocalNow(), path, ec);
  if (!trace) {
    deps_.view.ShowError(kTraceNotWritten + PathText(path) + ": " + platform::ErrorText(ec));
    return nullptr;
  }
  trace->Start(deps_.executable.stem().string() + " " + job);
  return trace;
}

void TMainForm::bGetParamsClick() {
  RunJob("backup", [](JobContext& ctx) { return BackupSettings(ctx); });
}
void TMainForm::bLoadProgClick() {
  UploadOptions options;
  if (SafetyCopy) options.safety_copy = SafetyCopySettings{Folders().safety_copies};
  RunJob("upload", [&options](JobContext& ctx) { return UploadFirmware(ctx, options); });
}
void TMainForm::bSetParamsClick() {
  RestoreOptions options;
  options.preview = Preview;
  options.verify = Verify;
  RunJob("restore", [&options](JobContext& ctx) { return RestoreSettings(ctx, options); });
}
void TMainForm::bServiceClick() {
  RunJob("service", [this](JobContext& ctx) {
    return RunDesktopService(
        ctx, {deps_.ports, AutoDetect ? &deps_.registry : nullptr,
              [this] { return Link().PortNumber; }, deps_.clock, deps_.pump, trace_, Verify});
  });
}

platform::ConnectionFacts& TMainForm::Facts() {
  if (deps_.facts) return *deps_.facts;
  if (!own_facts_) own_facts_ = platform::MakeSystemConnectionFacts();
  return *own_facts_;
}

void TMainForm::bDoctorClick() {
  // Held through the report's boxes as a job's messages are: no job starts on the port meanwhile.
  std::optional<JobGuard::Hold> hold = guard_.TryStart();
  if (!hold) return;
  // The port the jobs would take: the automatic search's, or the one chosen by hand.
  DiagnosedPort choice;
  if (!AutoDetect) choice = {DiagnosedPort::Kind::kNumber, Link().PortNumber, {}};
  Finding finding = DiagnoseConnection({deps_.ports, Facts(), deps_.clock}, choice);
  deps_.view.ShowInfo(finding.message);
  OfferBundle(finding);
}

void TMainForm::OfferBundle(const Finding& finding) {
  if (deps_.view.AskYesNo(kBundleQuestion) != Messages::kYes) return;
  BundleSources sources;
  sources.now = platform::LocalTimeNow();
  std::optional<std::filesystem::path> path =
      deps_.view.ChooseSaveFile({kBundleFilter, Folders().documents, BundleFileName(sources.now)});
  if (!path) return;
  sources.findings = {finding};
  sources.program = deps_.executable.stem().string();
  sources.system = platform::DescribeThisSystem();
  PortsReport ports = ListPorts(deps_.ports, &deps_.registry, deps_.clock);
  sources.ports_listing = FormatPortsListing(ports.rows, ports.pick);
  sources.ini_file = Folders().settings / TMIniFile::NameFor(deps_.executable);
  sources.trace_folder = trace_folder_;
  sources.backup_folders = {Folders().documents, Folders().safety_copies};
  if (std::error_code ec = WriteBundle(*path, sources))
    deps_.view.ShowError(kBundleNotWritten + PathText(*path) + ": " + platform::ErrorText(ec));
}

void TMainForm::JobStateChanged(bool busy) {
  deps_.view.SetJobButtonsEnabled(!busy);
  deps_.view.SetRS232Enabled(!busy && !AutoDetect);
}

void TMainForm::ShowError(const std::string& text) {
  if (trace_) trace_->Message(trace::EventKind::kError, text);
  deps_.view.ShowError(text);
}
void TMainForm::ShowInfo(const std::string& text) {
  if (trace_) trace_->Message(trace::EventKind::kInfo, text);
  deps_.view.ShowInfo(text);
}
int TMainForm::AskYesNo(const std::string& text) {
  return deps_.view.AskYesNo(text);
}

std::unique_ptr<ProgressDialog> TMainForm::CreateProgress() {
  auto dialog = std::make_unique<TProgressForm>(deps_.view.CreateProgressView());
  if (!trace_) return dialog;
  return TraceStages(std::move(dialog), *trace_);
}

std::optional<std::filesystem::path> TMainForm::ChooseFirmwareFile() {
  return deps_.view.ChooseFile(open_dialog1_);
}

std::optional<std::filesystem::path> TMainForm::ChooseSettingsFile() {
  return deps_.view.ChooseFile(open_dialog2_);
}

void TMainForm::ProcessMessages() {
  deps_.view.ProcessMessages();
}

}  // namespace qv
