#include "shell/mini_file.h"

#include <system_error>

#include "platform/app_folders.h"
#include "platform/output_file.h"
#include "shell/form_placement.h"
#include "shell/in_out_error.h"

namespace qv {
namespace {

// Creates the file holding exactly one blank and one line end when nothing exists at the path,
// and its folder first when that is missing too (the user's config folder of an installed
// program may not exist yet). Through the platform's file functions, which reach a folder at any
// depth on Windows.
const std::filesystem::path& CreateIfMissing(const std::filesystem::path& path) {
  if (platform::PathExists(path)) return path;
  if (auto ec = platform::CreateFolders(path.parent_path())) throw InOutError(ec);
  std::error_code ec;
  auto file = platform::CreateOutputFile(path, platform::CreateMode::kReplace, ec);
  if (!file) throw InOutError(ec);
  if (auto write_ec = file->Write(" \r\n")) throw InOutError(write_ec);
  return path;
}

}  // namespace

std::filesystem::path TMIniFile::NameFor(const std::filesystem::path& executable) {
  return executable.filename().replace_extension(".ini");
}

std::filesystem::path TMIniFile::PathFor(const std::filesystem::path& executable) {
  return PathIn(platform::AppFoldersFor(executable, NameFor(executable)).settings, executable);
}

std::filesystem::path TMIniFile::PathIn(const std::filesystem::path& settings_folder,
                                        const std::filesystem::path& executable) {
  return settings_folder / NameFor(executable);
}

TMIniFile::TMIniFile(const std::filesystem::path& executable)
    : TIniFile(CreateIfMissing(PathFor(executable))) {}

TMIniFile::TMIniFile(const std::filesystem::path& settings_folder,
                     const std::filesystem::path& executable)
    : TIniFile(CreateIfMissing(PathIn(settings_folder, executable))) {}

void TMIniFile::ReadWindowPlacement(const std::string& section, TFormPlacement& form) {
  form.SetWindowState(ReadInteger(section, "State", form.WindowState()));
  if (form.WindowState() == static_cast<int>(TWindowState::wsMaximized)) return;
  form.SetLeft(ReadInteger(section, "Left", form.Left()));
  if (form.Left() < 0) form.SetLeft(0);
  form.SetTop(ReadInteger(section, "Top", form.Top()));
  if (form.Top() < 0) form.SetTop(0);
  if (!form.Sizeable()) return;
  form.SetWidth(ReadInteger(section, "Width", form.Width()));
  if (form.Width() < 0) form.SetWidth(100);
  form.SetHeight(ReadInteger(section, "Height", form.Height()));
  if (form.Height() < 0) form.SetHeight(100);
}

void TMIniFile::WriteWindowPlacement(const std::string& section, const TFormPlacement& form) {
  WriteInteger(section, "State", form.WindowState());
  WriteInteger(section, "Left", form.Left());
  WriteInteger(section, "Top", form.Top());
  WriteInteger(section, "Width", form.Width());
  WriteInteger(section, "Height", form.Height());
}

}  // namespace qv
