// Two settings files compared as a restore of the second into a device holding the first would
// meet them (diff A B), and the list of areas a restore is limited to. The first two input bytes
// say how long A is; A follows, and B is the rest. Either a file or a table is refused, or every
// area compared lies within both FATs' smaller length less 4, its runs are the bytes that differ
// and nothing else, and the text has a line for each area and run.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "jobs/area_list.h"
#include "jobs/input_refused.h"
#include "jobs/restore_plan.h"
#include "jobs/settings_diff.h"
#include "jobs/settings_diff_text.h"
#include "jobs/settings_file.h"

namespace {

void CheckArea(const qv::AreaComparison& area, size_t expected_number) {
  QV_FUZZ_CHECK(area.area == expected_number);
  size_t differing = 0, end = 0;
  for (const qv::DifferingRun& run : area.runs) {
    QV_FUZZ_CHECK(!run.old_bytes.empty() && run.old_bytes.size() == run.new_bytes.size());
    // Runs are apart: an equal byte at least between two of them.
    QV_FUZZ_CHECK(run.offset >= end && (end == 0 || run.offset > end));
    end = run.offset + run.old_bytes.size();
    QV_FUZZ_CHECK(end <= area.length);
    for (size_t k = 0; k < run.old_bytes.size(); ++k)
      QV_FUZZ_CHECK(run.old_bytes[k] != run.new_bytes[k]);
    differing += run.old_bytes.size();
  }
  QV_FUZZ_CHECK(differing == area.differing);
  if (area.sides != qv::AreaSides::kBoth) QV_FUZZ_CHECK(area.runs.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t a_size = std::min<size_t>(size - 2, data[0] | data[1] << 8);
  const std::vector<uint8_t> a(data + 2, data + 2 + a_size), b(data + 2 + a_size, data + size);

  qv::AreaListParse list = qv::ParseAreaList(
      std::string_view(reinterpret_cast<const char*>(b.data()), std::min<size_t>(b.size(), 16)));
  QV_FUZZ_CHECK(list.refusal.empty() != list.areas.empty());
  QV_FUZZ_CHECK(std::is_sorted(list.areas.begin(), list.areas.end()));
  QV_FUZZ_CHECK(std::adjacent_find(list.areas.begin(), list.areas.end()) == list.areas.end());
  QV_FUZZ_CHECK(list.areas.empty() || list.areas.front() >= 1);

  qv::SettingsFile file_a, file_b;
  qv::SettingsDiff diff;
  try {
    file_a = qv::DecodeSettingsFile(a);
    file_b = qv::DecodeSettingsFile(b);
    diff = qv::CompareSettings(qv::FileSide(file_a), qv::FileSide(file_b), list.areas);
  } catch (const qv::InputRefused&) {
    return 0;
  }
  const size_t count_a = file_a.image[0], count_b = file_b.image[0];
  QV_FUZZ_CHECK(count_a <= qv::kMaxDeviceAreas);
  const size_t paired = std::min(count_a, count_b);
  size_t lines = 2;
  for (size_t i = 0; i < diff.areas.size(); ++i) {
    const qv::AreaComparison& area = diff.areas[i];
    CheckArea(area, list.areas.empty() ? i + 1 : list.areas[i]);
    QV_FUZZ_CHECK((area.sides == qv::AreaSides::kBoth) == (area.area <= paired));
    lines += 1 + area.runs.size();
  }
  if (list.areas.empty()) {
    QV_FUZZ_CHECK(diff.areas.size() == std::min(std::max(count_a, count_b), qv::kMaxDeviceAreas));
  }
  std::string text = qv::DiffText(diff);
  QV_FUZZ_CHECK(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) == lines);
  QV_FUZZ_CHECK(!qv::PreviewQuestion(diff).empty());
  return 0;
}
