#pragma once

#include <filesystem>
#include <optional>

#include "jobs/firmware_image.h"
#include "jobs/safety_copy.h"
#include "jobs/settings_file.h"

namespace qv::cli {

class DevicePort;
struct CommandResult;

// The command's input files as its check read them, before any port was opened: its run takes them
// from here, so that each file is read and parsed once (a line's once for all its devices).
struct CheckedInput {
  std::optional<FirmwareImage> firmware;        // upload, service
  std::optional<SettingsFile> settings;         // restore; diff: the file A
  std::optional<SettingsFile> second_settings;  // diff A B: the file B
};

// What a command is handed for one run on a device: the port and how it is held, where its
// backups and safety copies go and how many copies are kept, and where its result goes. A single
// command makes its plan from its options; a production line makes one for each device it serves.
struct JobPlan {
  // The device's port; null: the command's own port choice (--device, --port, --auto), made when
  // it connects.
  DevicePort* port = nullptr;
  // The device may be away when the command starts (it is being re-plugged, or is still to be
  // plugged in): a named port need not be there yet, and the link's first port scan says nothing.
  bool device_may_be_absent = false;
  // Where a backup named by the date and time rule goes; empty: the current folder.
  std::filesystem::path backup_folder;
  // Where an upload's safety copies go and how many the folder keeps.
  SafetyCopySettings safety_copies;
  // Where the command's result goes (--json's object, a line's journal record); never null.
  CommandResult* result = nullptr;
  // What the command's check read of its input files; never null.
  CheckedInput* input = nullptr;
};

}  // namespace qv::cli
