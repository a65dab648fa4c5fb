#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "apps/cli/environment.h"
#include "jobs/settings_diff.h"
#include "platform/ini_file.h"

namespace qv::cli {

struct CommandResult;

// The CLI's own line about a failure, "quorvane-cli: TEXT" on stderr; the result's problem.
void Problem(Environment& env, CommandResult& result, const std::string& text);

// The CLI's own line about something to heed in a command that went on, "quorvane-cli: warning:
// TEXT" on stderr; the result's warning.
void Warning(Environment& env, CommandResult& result, const std::string& text);

// The warning for a device pulled this long after its upload, before its own time was up.
std::string EarlyPullWarning(int64_t gone_after_ms);

// A refusal in the system's own words (a damaged file) on stderr; the result's message.
void ShowRefusal(Environment& env, CommandResult& result, const std::string& text);

// Runs a check of the command's input (the jobs' own checks of a file); a refusal it raises
// (Exception) is written as the system's text, and the input is not accepted.
bool InputAccepted(Environment& env, CommandResult& result, const std::function<void()>& check);

// Where the texts go that a person reads on stdout: with --json stdout carries only the JSON
// object, so they go to stderr.
std::ostream& TextOut(Environment& env);

// A comparison of settings as text (DiffText) where a person reads it: stdout, or stderr with
// --json.
void ShowDiff(Environment& env, const SettingsDiff& diff);

// The main program's ini file, only read; a missing file reads as empty.
TIniFile ReadIni(const Environment& env);

}  // namespace qv::cli
