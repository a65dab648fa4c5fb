#pragma once

#include <optional>

#include "jobs/firmware_image.h"
#include "jobs/job_context.h"
#include "jobs/job_session.h"
#include "jobs/safety_copy.h"
#include "link/device_commands.h"

namespace qv {

struct UploadOptions {
  // Where and how the copy of the device's settings is made before the first page; nothing: no
  // copy (the ini key SafetyCopy=0, upload --no-safety-copy, or a sequence that has just made a
  // backup).
  std::optional<SafetyCopySettings> safety_copy;
  // The image, read and checked before the job (the CLI's check of its command line): the file
  // dialog is not shown and no file is read. Null: the user chooses the file after the device
  // search, and it is read once the device has answered.
  const FirmwareImage* image = nullptr;
};

// The firmware upload, the job behind bLoadProgClick: finds the device's port, lets the user
// choose a *.rom file, waits until the device answers, reads the file and runs the upload on the
// device (RunUpload). A file that cannot be read leaves as Exception after the clean-up.
JobResult UploadFirmware(JobContext& ctx, const UploadOptions& options = {});

// The upload on a device that has answered: checks the image's trailer against the device's type
// and version, makes the safety copy when asked (see SafetyCopySettings for a copy that cannot be
// made), programs the image page by page (32 chunks and one ProgramPage of up to three attempts
// each), writes the reset marker into bytes 16 to 19 of settings block 0, finishes the upload and
// shows the closing message. Link failures of the pages and the closing sequence are shown with
// ShowError. The result records the firmware file's digest, whether or not it went in.
JobResult RunUpload(JobContext& ctx, ConnectedDevice& device, const FirmwareImage& image,
                    const UploadOptions& options);

// Whether the image's trailer names the device's type and version, as it must before anything is
// written; else the upload ends with texts::kTypeMismatch.
bool FirmwareFitsDevice(const device::Identity& identity, const FirmwareImage& image);

// The failure text of a ProgramPage status, tested in the device's order (supply, erase, code 1
// to 4); null when the page was programmed.
const char* PageStatusFailure(const device::PageStatus& status);

}  // namespace qv
