#include "win32_main_window.h"

#include <cwchar>
#include <string_view>

#include "platform/win32/text_win32.h"
#include "shell/main_window_layout.h"
#include "win32_dpi.h"
#include "win32_progress_dialog.h"
#include "win32_resources.h"

// After windows.h, which it needs.
#include <commdlg.h>

namespace qv::win32 {
namespace {

constexpr const wchar_t* kClass = L"TMainForm";

// Each control of the layout gets the id of its row.
constexpr int kFirstControlId = 101;

constexpr int IdOf(std::string_view name) {
  return kFirstControlId + static_cast<int>(IndexOf(name));
}

// "Description|pattern|..." as the common dialog wants it: pairs separated by zeros, ending in
// two.
std::wstring DialogFilter(const std::string& filter) {
  std::wstring wide = Wide(filter);
  for (wchar_t& c : wide) {
    if (c == L'|') c = L'\0';
  }
  wide.push_back(L'\0');
  wide.push_back(L'\0');
  return wide;
}

// A common file dialog's description over the main window: its filter, its first folder (none:
// the system's choice), the file name it offers, and room for a long path to come back in.
struct FileDialog {
  FileDialog(HWND owner, const std::string& filter_text, const std::filesystem::path& initial_dir,
             const std::string& offered)
      : filter(DialogFilter(filter_text)), folder(initial_dir.wstring()), file(32768, L'\0') {
    std::wstring name = Wide(offered);
    file.replace(0, name.size(), name);
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  }
  FileDialog(const FileDialog&) = delete;
  FileDialog& operator=(const FileDialog&) = delete;

  // The path the user chose, once the dialog has returned it.
  std::filesystem::path Chosen() const { return std::filesystem::path(file.c_str()); }

  std::wstring filter;
  std::wstring folder;
  std::wstring file;
  OPENFILENAMEW ofn{};
};

}  // namespace

Win32MainWindow::Win32MainWindow(platform::win32::Win32MessagePump& pump)
    : pump_(pump), picture_(QV_PICTURE_RESOURCE) {
  RegisterWindowClassOnce(kClass, &Win32MainWindow::Proc, /*top_level=*/true);
  // A single border that cannot be resized, the system menu and the minimise button only. The
  // frames do not paint their insides, so the window paints under its children.
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  window_ = ::CreateWindowExW(WS_EX_CONTROLPARENT, kClass, L"", style, CW_USEDEFAULT, CW_USEDEFAULT,
                              kMainFormClientWidth, kMainFormClientHeight, nullptr, nullptr,
                              ::GetModuleHandleW(nullptr), this);
  controls_ = std::make_unique<FormControls>(window_, kMainForm);
  controls_->LayOut();
  CreateControls();
  SetIcons();
  // Tab moves between the buttons as in a dialog.
  pump_.AddDialog(window_);
}

Win32MainWindow::~Win32MainWindow() {
  pump_.RemoveDialog(window_);
  if (::IsWindow(window_)) ::DestroyWindow(window_);
  for (HICON icon : icons_) {
    if (icon) ::DestroyIcon(icon);
  }
}

void Win32MainWindow::CreateControls() {
  // Frames come before the controls they hold: they are siblings here, placed under them, so
  // that the buttons' notifications reach the window. A control's bounds are its frame's origin
  // plus its own.
  for (const ControlLayout& control : kMainFormLayout)
    controls_->Make(control.name, IdOf(control.name));
  cbAuto = Control("cbAuto");
  bRS232 = Control("bRS232");
  bGetParams = Control("bGetParams");
  bLoadProg = Control("bLoadProg");
  bSetParams = Control("bSetParams");
  bService = Control("bService");
  bDoctor = Control("bDoctor");
  Memo = Control("Memo");
}

HWND Win32MainWindow::Control(std::string_view name) const {
  return (*controls_)[name];
}

void Win32MainWindow::FocusControl() {
  // The remembered control while it can take the focus; else the first control Tab reaches.
  HWND control = focused_;
  if (!control || !::IsWindow(control) || !::IsWindowVisible(control) ||
      !::IsWindowEnabled(control)) {
    control = ::GetNextDlgTabItem(window_, nullptr, FALSE);
  }
  if (control) ::SetFocus(control);
}

void Win32MainWindow::SetIcons() {
  // The program's icon in the title bar (small) and for Alt+Tab (large), made for the window's
  // resolution from the sizes the executable carries.
  const int sizes[] = {SystemMetricAt(SM_CXICON, controls_->Dpi()),
                       SystemMetricAt(SM_CXSMICON, controls_->Dpi())};
  const WPARAM kinds[] = {ICON_BIG, ICON_SMALL};
  for (int i = 0; i < 2; ++i) {
    auto icon = static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr),
                                                MAKEINTRESOURCEW(QV_ICON_RESOURCE), IMAGE_ICON,
                                                sizes[i], sizes[i], LR_DEFAULTCOLOR));
    if (!icon) continue;
    ::SendMessageW(window_, WM_SETICON, kinds[i], reinterpret_cast<LPARAM>(icon));
    if (icons_[i]) ::DestroyIcon(icons_[i]);
    icons_[i] = icon;
  }
}

int Win32MainWindow::ControlId(std::string_view name) {
  return IdOf(name);
}

void Win32MainWindow::Show(int show_command) {
  ::ShowWindow(window_, show_command);
  ::UpdateWindow(window_);
  if (shown_once_ || !form_) return;
  shown_once_ = true;
  form_->Run([this] { form_->FormShow(); });
  // The window opens centred: the restored Left and Top give way to the centring.
  if (WindowState() == 0) CentreOver(window_, nullptr);
}

LRESULT CALLBACK Win32MainWindow::Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32MainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self || !self->window_) return ::DefWindowProcW(window, message, wparam, lparam);
  return self->OnMessage(message, wparam, lparam);
}

LRESULT Win32MainWindow::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wparam) == BN_CLICKED) OnCommand(LOWORD(wparam));
      return 0;
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      if (static_cast<int>(item->CtlID) == IdOf("Image1")) DrawPicture(*item);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC:
      // Labels on the form's face colour, as the frames are.
      ::SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
      return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    case WM_ACTIVATE:
      // The control with the keyboard focus is remembered when another window takes over (the
      // progress dialog, a box) and given the focus again when this one comes back, as a
      // dialog's is.
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = ::GetFocus();
        if (focus && ::IsChild(window_, focus)) focused_ = focus;
      }
      return ::DefWindowProcW(window_, message, wparam, lparam);
    case WM_SETFOCUS:
      FocusControl();
      return 0;
    case WM_DPICHANGED:
      // Moved to a monitor of another resolution: the layout, the fonts and the icons are made
      // again for it; the picture follows its box when it is painted.
      controls_->MoveToDpi(HIWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
      SetIcons();
      return 0;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(window_, message, wparam, lparam);
  }
}

void Win32MainWindow::OnCommand(int id) {
  if (!form_) return;
  if (id == IdOf("bRS232")) {
    form_->Run([this] { form_->bRS232Click(); });
  } else if (id == IdOf("cbAuto")) {
    bool checked = ::SendMessageW(cbAuto, BM_GETCHECK, 0, 0) == BST_CHECKED;
    form_->Run([this, checked] { form_->cbAutoClick(checked); });
  } else if (id == IdOf("bGetParams")) {
    form_->Run([this] { form_->bGetParamsClick(); });
  } else if (id == IdOf("bLoadProg")) {
    form_->Run([this] { form_->bLoadProgClick(); });
  } else if (id == IdOf("bSetParams")) {
    form_->Run([this] { form_->bSetParamsClick(); });
  } else if (id == IdOf("bService")) {
    form_->Run([this] { form_->bServiceClick(); });
  } else if (id == IdOf("bDoctor")) {
    form_->Run([this] { form_->bDoctorClick(); });
  }
}

void Win32MainWindow::OnClose() {
  if (form_ && !form_->CanClose()) return;
  // The settings are written; an error is reported and the window closes all the same, so that
  // a folder that cannot be written never keeps the program from ending.
  if (form_) form_->Run([this] { form_->FormClose(); });
  ::DestroyWindow(window_);
}

void Win32MainWindow::DrawPicture(const DRAWITEMSTRUCT& item) {
  // The window's face first: it shows where the picture is transparent.
  ::FillRect(item.hDC, &item.rcItem, ::GetSysColorBrush(COLOR_BTNFACE));
  picture_.Draw(item.hDC, item.rcItem);
}

void Win32MainWindow::SetCaption(const std::string& text) {
  ::SetWindowTextW(window_, Wide(text).c_str());
}

void Win32MainWindow::SetAutoChecked(bool checked) {
  // BM_SETCHECK sends no click: the presenter has already done what the click would do.
  ::SendMessageW(cbAuto, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void Win32MainWindow::SetRS232Enabled(bool enabled) {
  ::EnableWindow(bRS232, enabled);
}

void Win32MainWindow::SetJobButtonsEnabled(bool enabled) {
  for (HWND button : {bGetParams, bLoadProg, bSetParams, bService, bDoctor})
    ::EnableWindow(button, enabled);
  // A job ends: the window came back while every button was disabled and kept the keyboard
  // itself; it goes to the button that started the job.
  if (enabled && ::GetFocus() == window_) FocusControl();
}

void Win32MainWindow::SetMemoLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  ::SetWindowTextW(Memo, Wide(text).c_str());
}

std::optional<std::filesystem::path> Win32MainWindow::ChooseFile(const TOpenDialogSetup& dialog) {
  FileDialog file(window_, dialog.filter, dialog.initial_dir, {});
  // The chosen file and its path must exist, the read-only box is hidden, the dialog resizes.
  // The current directory is not kept: it follows the chosen file's folder.
  file.ofn.Flags =
      OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLESIZING;
  if (!::GetOpenFileNameW(&file.ofn)) return std::nullopt;
  return file.Chosen();
}

std::optional<std::filesystem::path> Win32MainWindow::ChooseSaveFile(
    const TSaveDialogSetup& dialog) {
  FileDialog file(window_, dialog.filter, dialog.initial_dir, dialog.file_name);
  file.ofn.lpstrDefExt = L"zip";
  // The folder must exist, a file of the chosen name is replaced only when the user says so, and
  // the current directory stays where it is.
  file.ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY |
                   OFN_ENABLESIZING | OFN_NOCHANGEDIR;
  if (!::GetSaveFileNameW(&file.ofn)) return std::nullopt;
  return file.Chosen();
}

std::unique_ptr<TProgressFormView> Win32MainWindow::CreateProgressView() {
  return std::make_unique<Win32ProgressDialog>(window_, pump_);
}

void Win32MainWindow::ProcessMessages() {
  pump_.ProcessMessages();
}

void Win32MainWindow::ShowApplicationError(const std::string& caption, const std::string& text) {
  ShowMessageBox(MessageBoxOwner(window_), text, caption, MB_OK | MB_ICONERROR);
}

void Win32MainWindow::ShowError(const std::string& text) {
  ShowMessageBox(MessageBoxOwner(window_), text, "Error", MB_OK | MB_ICONERROR);
}

void Win32MainWindow::ShowInfo(const std::string& text) {
  ShowMessageBox(MessageBoxOwner(window_), text, "Information", MB_OK | MB_ICONINFORMATION);
}

int Win32MainWindow::AskYesNo(const std::string& text) {
  // IDYES is 6, the value callers go on with; No gives 7.
  return ShowMessageBox(MessageBoxOwner(window_), text, "Confirm",
                        MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1);
}

int Win32MainWindow::WindowState() const {
  if (::IsIconic(window_)) return 1;
  if (::IsZoomed(window_)) return 2;
  return 0;
}

void Win32MainWindow::SetWindowState(int state) {
  // A stored state outside 0..2 opens the window normally.
  ::ShowWindow(window_, state == 1 ? SW_MINIMIZE : state == 2 ? SW_MAXIMIZE : SW_RESTORE);
}

RECT Win32MainWindow::Outer() const {
  // The normal-state bounds, so a minimised window still reports where it will come back.
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  ::GetWindowPlacement(window_, &placement);
  return placement.rcNormalPosition;
}

void Win32MainWindow::MoveTo(int left, int top, int width, int height) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  ::GetWindowPlacement(window_, &placement);
  placement.rcNormalPosition = {left, top, left + width, top + height};
  placement.showCmd = ::IsIconic(window_)   ? SW_SHOWMINNOACTIVE
                      : ::IsZoomed(window_) ? SW_SHOWMAXIMIZED
                                            : SW_SHOWNORMAL;
  ::SetWindowPlacement(window_, &placement);
}

int Win32MainWindow::Left() const {
  return Outer().left;
}
int Win32MainWindow::Top() const {
  return Outer().top;
}
int Win32MainWindow::Width() const {
  return Outer().right - Outer().left;
}
int Win32MainWindow::Height() const {
  return Outer().bottom - Outer().top;
}

void Win32MainWindow::SetLeft(int value) {
  MoveTo(value, Top(), Width(), Height());
}
void Win32MainWindow::SetTop(int value) {
  MoveTo(Left(), value, Width(), Height());
}
void Win32MainWindow::SetWidth(int value) {
  MoveTo(Left(), Top(), value, Height());
}
void Win32MainWindow::SetHeight(int value) {
  MoveTo(Left(), Top(), Width(), value);
}

}  // namespace qv::win32
