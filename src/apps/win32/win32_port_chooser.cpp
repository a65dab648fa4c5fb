#include "win32_port_chooser.h"

#include "shell/port_chooser_layout.h"
#include "win32_dpi.h"

namespace qv::win32 {
namespace {

constexpr int kPcbId = 100;

}  // namespace

bool Win32PortChooser::ShowModal(const std::vector<std::string>& entries, int& selected) {
  entries_ = &entries;
  selected_ = selected;
  // A dialog border with only the close button in its title bar.
  DialogTemplate design(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_DLGMODALFRAME);
  INT_PTR result =
      ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), design.Get(), owner_,
                                &Win32PortChooser::Proc, reinterpret_cast<LPARAM>(this));
  entries_ = nullptr;
  controls_.reset();
  if (result != IDOK) return false;
  selected = selected_;
  return true;
}

void Win32PortChooser::CreateControls(HWND dialog) {
  ::SetWindowTextW(dialog, Wide(std::string(kPortChooser.caption)).c_str());
  TakeOverDialogScaling(dialog);
  controls_ = std::make_unique<FormControls>(dialog, kPortChooser);
  controls_->LayOut();
  // Created in tab order: the list, OK, Cancel; the label takes no focus.
  PCB = controls_->Make("PCB", kPcbId);
  controls_->Make("OKBtn", IDOK);
  controls_->Make("CancelBtn", IDCANCEL);
  controls_->Make("Label1", -1);
  for (const std::string& entry : *entries_) {
    ::SendMessageW(PCB, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(entry).c_str()));
  }
  ::SendMessageW(PCB, CB_SETCURSEL, static_cast<WPARAM>(selected_), 0);
  CentreOver(dialog, nullptr);
  ::SetFocus(PCB);
}

INT_PTR CALLBACK Win32PortChooser::Proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrW(dialog, DWLP_USER, lparam);
    reinterpret_cast<Win32PortChooser*>(lparam)->CreateControls(dialog);
    // The focus was set on the list; the dialog manager must not move it.
    return FALSE;
  }
  auto* self = reinterpret_cast<Win32PortChooser*>(::GetWindowLongPtrW(dialog, DWLP_USER));
  if (!self) return FALSE;
  if (message == WM_DPICHANGED) {
    self->controls_->MoveToDpi(HIWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  int id = LOWORD(wparam);
  if (id == IDOK) {
    self->selected_ = static_cast<int>(::SendMessageW(self->PCB, CB_GETCURSEL, 0, 0));
    ::EndDialog(dialog, IDOK);
    return TRUE;
  }
  if (id == IDCANCEL) {
    // Cancel, Esc and the close button all arrive here.
    ::EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

}  // namespace qv::win32
