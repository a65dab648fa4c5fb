/*
 * Implements the job test fixture. RecordingProgress and ScriptedJobUI turn each call the job
 * makes into a string in ui.events. JobTest sets up a fresh temporary current folder, a link to
 * the in-process simulated device, and a JobContext whose device-find callback and local time are
 * controlled by the test. The constructor sets ui.link so that the dialog's destructor can record
 * whether the port was still open.
 */
#include "job_fixture.h"

#include <fstream>

namespace qv::test {

RecordingProgress::~RecordingProgress() {
  // Reading the port state at destruction lets tests tell whether the dialog went away before or
  // after the port closed.
  bool open = ui_.link && ui_.link->PortOpen;
  ui_.events.push_back(open ? "destroy(port open)" : "destroy(port closed)");
  // Clearing the pointer is what lets tests check ui.progress for null once the job has freed its
  // dialog.
  ui_.progress = nullptr;
}
void RecordingProgress::SetLabel(const std::string& text) {
  ui_.events.push_back("label:" + text);
}
void RecordingProgress::SetGauge(int percent) {
  ui_.events.push_back("gauge:" + std::to_string(percent));
}
void RecordingProgress::ShowGauge(bool visible) {
  ui_.events.push_back(visible ? "show_gauge:1" : "show_gauge:0");
}
void RecordingProgress::ShowCancel(bool visible) {
  // The visibility is remembered so that ClickCancel only takes effect while the button is shown.
  cancel_visible_ = visible;
  ui_.events.push_back(visible ? "cancel:1" : "cancel:0");
}

std::vector<int> ScriptedJobUI::Gauges() const {
  std::vector<int> out;
  for (const auto& e : events) {
    // substr(6) skips the "gauge:" prefix.
    if (e.rfind("gauge:", 0) == 0) out.push_back(std::stoi(e.substr(6)));
  }
  return out;
}

Events ScriptedJobUI::Shown() const {
  Events out;
  for (const auto& e : events) {
    if (e.rfind("error:", 0) == 0 || e.rfind("info:", 0) == 0 || e.rfind("ask:", 0) == 0) {
      out.push_back(e);
    }
  }
  return out;
}

std::vector<uint8_t> RomFor(size_t pages) {
  // Each page is 1024 bytes, plus the 7-byte trailer, so RomFor(1) is 1031 bytes long.
  std::vector<uint8_t> rom(pages * 1024 + 7, 0x5A);
  const uint8_t trailer[7] = {0x21, 0x05, 0x04, 0x00, 0x00, 0x01, 0x00};
  std::copy(std::begin(trailer), std::end(trailer), rom.end() - 7);
  return rom;
}

JobTest::JobTest() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string("qv-jobs-") + info->test_suite_name() + "-" + info->name();
  // Parameterized test names contain '/', which would otherwise create a subfolder.
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  folder = std::filesystem::temp_directory_path() / name;
  // Removing the folder first clears leftovers from an earlier run of the same test.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  old_folder = std::filesystem::current_path();
  std::filesystem::current_path(folder);

  link = std::make_unique<TKV_RS>(dev.Platform(), ui, dev.clock, pump);
  ui.link = link.get();
  ctx = std::make_unique<JobContext>(
      JobContext{*link, &ui, dev.clock,
                 [this] {
                   // Counts calls so tests can check how many jobs actually looked for the device.
                   ++find_calls;
                   return find_result;
                 },
                 fields, guard, [] { return LocalDateTime{2026, 2, 3, 9, 5, 59}; }});
}

JobTest::~JobTest() {
  // Leaves the folder before removing it.
  std::filesystem::current_path(old_folder);
  std::filesystem::remove_all(folder);
}

std::filesystem::path JobTest::ChooseFile(const std::string& name,
                                          const std::vector<uint8_t>& bytes) {
  std::filesystem::path path = folder / name;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Both file choosers return this path from now on.
  ui.file = path;
  return path;
}

}  // namespace qv::test
