#pragma once

#include <filesystem>
#include <optional>

#include "apps/cli/commands.h"

namespace qv::cli {

// The commands, each in a file of its own (identify_command.cpp, ...). A check looks at the
// command's input before any port is opened and returns false after its refusal has been written
// (exit status 2); a run does the command and returns its exit status.
using CommandCheck = bool (*)(const Options& options, Environment& env);
using CommandRun = int (*)(const Options& options, Environment& env);

int IdentifyCommand(const Options& options, Environment& env);
int PortsCommand(const Options& options, Environment& env);
int InfoCommand(const Options& options, Environment& env);

// The backup's file named by --output (backup, service); nothing: by the naming rule.
std::optional<std::filesystem::path> BackupOutputOf(const Options& options);
// Whether the backup's file can be written, checked before the device is read.
bool CheckBackupOutput(const Options& options, Environment& env);
int BackupCommand(const Options& options, Environment& env);

bool CheckFirmwareFile(const Options& options, Environment& env);
int UploadCommand(const Options& options, Environment& env);

bool CheckRestoreInput(const Options& options, Environment& env);
int RestoreCommand(const Options& options, Environment& env);

bool CheckServiceInput(const Options& options, Environment& env);
int ServiceCommand(const Options& options, Environment& env);

// line: the command run on one device after another (line_command.cpp).
bool CheckLineInput(const Options& options, Environment& env);
int LineCommand(const Options& options, Environment& env);

// A command's check of its input and its run, from the table of commands, for the line that
// checks its command once and runs it for each device. The check returns kExitOk when the input
// is accepted (or the command has no check), else the exit status after its refusal has been
// written; a failure either raises is shown as a refusal and ends with kExitFailed.
int CheckInput(const Options& options, Environment& env);
int RunChecked(const Options& options, Environment& env);

}  // namespace qv::cli
