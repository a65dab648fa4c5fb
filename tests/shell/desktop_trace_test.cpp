// The desktop program's trace for support: the ini key TraceFolder makes each job write the
// CLI's trace, which the simulated device replays to the same result.

#include <gtest/gtest.h>

#include <variant>

#include "fake_views.h"
#include "link/trace_format.h"
#include "platform/ini_file.h"
#include "shell/main_form.h"
#include "sim/in_process_device.h"
#include "sim/replay.h"
#include "temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::WriteBytes;
using trace::EventKind;

// The main window's logic over the simulated device on COM1, its executable in `dir`.
struct DeviceWindow {
  // The folder stands for the executable's directory: the form is given dir / "quorvane", and the
  // tests write the ini beside it as quorvane.ini.
  explicit DeviceWindow(const fs::path& folder) : dir(folder) {}
  fs::path dir;
  sim::InProcessDevice dev;
  platform::NullMessagePump pump;
  test::FakeMainView view;
  test::ScriptedChooser chooser;
  test::FakeRegistry registry;
  // Declared last so that every member handed to the form by reference is already built; moving it
  // above them would pass it unconstructed objects.
  TMainForm form{{view, chooser, dev.Platform(), registry, dev.clock, pump, dir / "quorvane"}};
};

// Lists a folder's entries sorted by path. A missing or unreadable folder stops the loop through
// the error code instead of throwing, so a trace folder that was never made counts as zero files.
std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    files.push_back(it->path());
  std::sort(files.begin(), files.end());
  return files;
}

// A parse failure is reported as a test failure naming the file and line. An empty trace is then
// returned, so the caller's check for events stops the test.
trace::Trace Parsed(const fs::path& file) {
  trace::ParseResult r = trace::ParseTrace(ReadBytes(file));
  if (auto* bad = std::get_if<trace::ParseError>(&r)) {
    ADD_FAILURE() << file << " line " << bad->line << ": " << bad->reason;
    return {};
  }
  return std::get<trace::Trace>(r);
}

// The settings files in a folder.
std::vector<fs::path> BackupsIn(const fs::path& folder) {
  std::vector<fs::path> backups;
  for (const auto& f : FilesIn(folder))
    if (f.extension() == ".prmz") backups.push_back(f);
  return backups;
}

// With no text, any event of the kind matches; otherwise the event's text must begin with it, so a
// message ending in a file name can be matched by its fixed start.
bool Has(const trace::Trace& t, EventKind kind, const std::string& text = {}) {
  for (const auto& e : t.events) {
    if (e.kind == kind && (text.empty() || e.text.starts_with(text))) return true;
  }
  return false;
}

TEST(DesktopTrace, EachJobWritesATraceThatReplaysToTheSameSettingsFile) {
  test::TempDir field;
  // TraceFolder is relative, and the traces are looked for in field/traces, beside the ini.
  WriteBytes(field / "quorvane.ini", " \r\n[Common]\r\nTraceFolder=traces\r\nAuto=0\r\n");
  DeviceWindow w(field.path);
  ASSERT_TRUE(w.form.Run([&] { w.form.FormShow(); }));
  ASSERT_TRUE(w.form.Run([&] { w.form.bGetParamsClick(); }));
  ASSERT_TRUE(w.form.Run([&] { w.form.bLoadProgClick(); }));  // the file dialog is cancelled
  ASSERT_TRUE(w.form.Run([&] { w.form.FormClose(); }));

  // The two jobs give exactly two traces, and the sorted list is expected to hold the backup's
  // trace first and the upload's second.
  std::vector<fs::path> traces = FilesIn(field / "traces");
  ASSERT_EQ(traces.size(), 2u);
  EXPECT_TRUE(traces[0].filename().string().ends_with("_backup.trace")) << traces[0];
  EXPECT_TRUE(traces[1].filename().string().ends_with("_upload.trace")) << traces[1];
  trace::Trace backup = Parsed(traces[0]);
  ASSERT_FALSE(backup.events.empty());
  EXPECT_EQ(backup.events.front().text, "quorvane backup");
  EXPECT_TRUE(Has(backup, EventKind::kStage, "Чтение настроек"));
  EXPECT_TRUE(Has(backup, EventKind::kInfo, "Настройки сохранены в файл "));
  // A job's trace ends with an end event carrying the exit number: 0 here for the finished backup,
  // and 130 below for the upload whose file dialog was cancelled.
  EXPECT_EQ(backup.events.back().kind, EventKind::kEnd);
  EXPECT_EQ(backup.events.back().number, 0);
  trace::Trace upload = Parsed(traces[1]);
  ASSERT_FALSE(upload.events.empty());
  EXPECT_EQ(upload.events.back().number, 130) << "the file dialog was cancelled";
  EXPECT_EQ(TIniFile(field / "quorvane.ini").ReadString("Common", "TraceFolder", ""), "traces")
      << "the key survives the close";

  // The trace as a device on the bench: the same backup gives the same file.
  std::vector<fs::path> backups = BackupsIn(field.path);
  // The field job must have left exactly one settings file, the one the replay is compared
  // against.
  ASSERT_EQ(backups.size(), 1u);
  test::TempDir bench;
  // A fresh window in its own folder, so the replayed backup cannot be mixed up with the field's
  // file.
  DeviceWindow b(bench.path);
  // The bench device is given the field backup's trace as its replay script, so the same job on
  // the bench meets the recorded exchange.
  b.dev.device.SetReplay(sim::ReplayScript(backup), false);
  ASSERT_TRUE(b.form.Run([&] { b.form.FormShow(); }));
  ASSERT_TRUE(b.form.Run([&] { b.form.bGetParamsClick(); }));
  ASSERT_EQ(b.view.shown.size(), 1u);
  EXPECT_EQ(b.view.shown[0].kind, "info") << b.view.shown[0].text;
  std::vector<fs::path> replayed = BackupsIn(bench.path);
  ASSERT_EQ(replayed.size(), 1u);
  // Byte equality shows the replay reproduced the settings file exactly.
  EXPECT_EQ(ReadBytes(replayed[0]), ReadBytes(backups[0]));
}

TEST(DesktopTrace, NoKeyNoTrace) {
  test::TempDir field;
  // An empty TraceFolder value counts as no key, so no trace is written.
  WriteBytes(field / "quorvane.ini", " \r\n[Common]\r\nTraceFolder=\r\n");
  DeviceWindow w(field.path);
  ASSERT_TRUE(w.form.Run([&] { w.form.FormShow(); }));
  ASSERT_TRUE(w.form.Run([&] { w.form.bGetParamsClick(); }));
  for (const auto& f : FilesIn(field.path))
    EXPECT_NE(f.extension(), ".trace") << f;
  // Exactly two entries, the ini and the backup, so no traces folder was made either.
  EXPECT_EQ(FilesIn(field.path).size(), 2u) << "the ini file and the backup";
}

// A trace that cannot be written is said once, and the job runs all the same.
TEST(DesktopTrace, AFolderThatCannotBeMadeIsSaidAndTheJobRuns) {
  test::TempDir field;
  // A plain file named a-file means a-file/traces cannot be created as a folder.
  WriteBytes(field / "a-file", "");
  WriteBytes(field / "quorvane.ini", " \r\n[Common]\r\nTraceFolder=a-file/traces\r\n");
  DeviceWindow w(field.path);
  ASSERT_TRUE(w.form.Run([&] { w.form.FormShow(); }));
  ASSERT_TRUE(w.form.Run([&] { w.form.bGetParamsClick(); }));
  // Exactly two messages: the one error about the trace, then the backup's own info. The failure
  // is said once and the job still finishes.
  ASSERT_EQ(w.view.shown.size(), 2u);
  EXPECT_EQ(w.view.shown[0].kind, "error");
  EXPECT_TRUE(w.view.shown[0].text.starts_with("Не удалось создать файл трассировки "))
      << w.view.shown[0].text;
  EXPECT_EQ(w.view.shown[1].kind, "info") << w.view.shown[1].text;
}

}  // namespace
}  // namespace qv
