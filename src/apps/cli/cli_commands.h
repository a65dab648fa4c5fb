#pragma once

#include <filesystem>
#include <optional>

#include "apps/cli/environment.h"
#include "apps/cli/job_plan.h"
#include "apps/cli/options.h"

namespace qv::cli {

// The commands, each in a file of its own (identify_command.cpp, ...), each run on the plan it is
// handed. A check looks at the command's input before any port is opened and returns false after
// its refusal has been written (exit status 2); a run does the command and returns its exit
// status.
using CommandCheck = bool (*)(const Options& options, Environment& env, const JobPlan& plan);
using CommandRun = int (*)(const Options& options, Environment& env, const JobPlan& plan);

int IdentifyCommand(const Options& options, Environment& env, const JobPlan& plan);
int PortsCommand(const Options& options, Environment& env, const JobPlan& plan);
int InfoCommand(const Options& options, Environment& env, const JobPlan& plan);

// The backup's file named by --output (backup, service); nothing: by the naming rule.
std::optional<std::filesystem::path> BackupOutputOf(const Options& options);
// Whether the backup's file can be written, checked before the device is read.
bool CheckBackupOutput(const Options& options, Environment& env, const JobPlan& plan);
int BackupCommand(const Options& options, Environment& env, const JobPlan& plan);

bool CheckFirmwareFile(const Options& options, Environment& env, const JobPlan& plan);
int UploadCommand(const Options& options, Environment& env, const JobPlan& plan);

bool CheckRestoreInput(const Options& options, Environment& env, const JobPlan& plan);
int RestoreCommand(const Options& options, Environment& env, const JobPlan& plan);

// diff: a settings file compared with the device, or with another file (diff_command.cpp).
bool CheckDiffInput(const Options& options, Environment& env, const JobPlan& plan);
int DiffCommand(const Options& options, Environment& env, const JobPlan& plan);

bool CheckServiceInput(const Options& options, Environment& env, const JobPlan& plan);
int ServiceCommand(const Options& options, Environment& env, const JobPlan& plan);

// doctor: the connection diagnosis and the support bundle (doctor_command.cpp).
int DoctorCommand(const Options& options, Environment& env, const JobPlan& plan);

// line: the command run on one device after another (line_command.cpp).
bool CheckLineInput(const Options& options, Environment& env, const JobPlan& plan);
int LineCommand(const Options& options, Environment& env, const JobPlan& plan);

// A command's check of its input and its run, from the table of commands, on the plan given (the
// line checks its command once and runs it for each device). The check returns kExitOk when the
// input is accepted (or the command has no check), else the exit status after its refusal has been
// written; a failure either raises is shown as a refusal and ends with kExitFailed.
int CheckInput(const Options& options, Environment& env, const JobPlan& plan);
int RunChecked(const Options& options, Environment& env, const JobPlan& plan);

}  // namespace qv::cli
