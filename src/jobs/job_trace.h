#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "jobs/date_time_text.h"
#include "jobs/job_context.h"
#include "jobs/job_ui.h"
#include "jobs/trace_writer.h"

namespace qv {

// The trace of one job of a desktop program, for support: written into the folder that the ini
// key "TraceFolder" names, in the CLI's format, so that quorvane-devsim --replay plays it.

// The file's name: the date and time to the second and the job, "2026_02_03_09_05_17_backup.trace";
// a second trace of the same second gets "_2", "_3", ... before the extension (attempt 2, 3, ...).
std::string TraceFileName(const LocalDateTime& at, std::string_view job, int attempt = 1);

// Creates the trace of a job started at `at` in the folder (made when missing), never replacing
// a file; null with ec set when it cannot. `path` is the file made, or the one that failed.
std::unique_ptr<TraceWriter> CreateJobTrace(const std::filesystem::path& folder,
                                            std::string_view job, const LocalDateTime& at,
                                            std::filesystem::path& path, std::error_code& ec);

// A progress dialog whose every label is a stage of the trace as well.
std::unique_ptr<ProgressDialog> TraceStages(std::unique_ptr<ProgressDialog> dialog,
                                            TraceWriter& trace);

// The status on the end line of a desktop job's trace, as the CLI's exit status says it: 0 done;
// 1 failed (the device, the link, the versions, not found, another job running); 2 an input file
// refused; 130 cancelled by the user (No, a closed file dialog, Cancel).
int TraceEndStatus(JobOutcome outcome);
// The end status of a job that ended with an error shown in the top-level error box.
inline constexpr int kTraceEndFailed = 1;

}  // namespace qv
