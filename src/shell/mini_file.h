#pragma once

#include <filesystem>

#include "platform/ini_file.h"

namespace qv {

class TFormPlacement;

// The program's own ini file: the executable's name with the extension ".ini", in the folder where
// the program keeps its settings (beside the executable, or the user's config folder when the
// program is installed).
class TMIniFile : public TIniFile {
 public:
  // Creates the file holding one blank line (20 0D 0A) when it is missing, and its folder when
  // that is missing too, then opens it. A failure to create them raises the input/output error
  // with the system's reason.
  explicit TMIniFile(const std::filesystem::path& executable);
  // The same in a settings folder already found for the executable (AppFoldersFor).
  TMIniFile(const std::filesystem::path& settings_folder, const std::filesystem::path& executable);

  // The ini file's name for an executable: its name with the extension ".ini".
  static std::filesystem::path NameFor(const std::filesystem::path& executable);
  // The ini path that belongs to an executable, and the same in a settings folder already found.
  static std::filesystem::path PathFor(const std::filesystem::path& executable);
  static std::filesystem::path PathIn(const std::filesystem::path& settings_folder,
                                      const std::filesystem::path& executable);

  // Restores State, then (unless maximised) Left and Top, then for sizeable forms Width and
  // Height, each defaulting to the form's current value. Negative Left and Top become 0,
  // negative Width and Height 100.
  void ReadWindowPlacement(const std::string& section, TFormPlacement& form);
  // Writes State, Left, Top, Width and Height, in this order, always all five.
  void WriteWindowPlacement(const std::string& section, const TFormPlacement& form);
};

}  // namespace qv
