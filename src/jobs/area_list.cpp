/*
 * Turns a user's area list into ascending, distinct area numbers or a refusal text, and answers
 * questions about that list during a restore. ParseAreaList trims each comma-separated item,
 * checks it with AreaNumber and refuses the whole text at the first bad or repeated item. The
 * remaining functions read a parsed list or build the texts shown for an area past a FAT's Count.
 */
#include "jobs/area_list.h"

#include <algorithm>

#include "jobs/job_texts.h"

namespace qv {
namespace {

// Area numbers have at most three digits: a FAT's Count is one byte.
constexpr size_t kMaxDigits = 3;

std::string_view Trimmed(std::string_view item) {
  // Only spaces are trimmed, so a tab stays in the item and AreaNumber refuses it.
  while (!item.empty() && item.front() == ' ')
    item.remove_prefix(1);
  while (!item.empty() && item.back() == ' ')
    item.remove_suffix(1);
  return item;
}

// The number an item names; nothing for anything but 1 to 999 in digits.
std::optional<size_t> AreaNumber(std::string_view item) {
  // Three digits keep the value at most 999, so it cannot overflow; leading zeros are allowed, so
  // "007" names 7.
  if (item.empty() || item.size() > kMaxDigits) return std::nullopt;
  size_t value = 0;
  for (char c : item) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<size_t>(c - '0');
  }
  if (value == 0) return std::nullopt;
  return value;
}

AreaListParse Refused(std::string_view text, const char* reason) {
  return {{}, texts::kAreaListBad + std::string(text) + texts::kAreaListBadMiddle + reason};
}

}  // namespace

AreaListParse ParseAreaList(std::string_view text) {
  AreaListParse result;
  size_t at = 0;
  while (true) {
    // With no comma left, the rest of the text is the last item; "1,,3" gives an empty middle
    // item, which is refused.
    size_t comma = text.find(',', at);
    std::string_view item = Trimmed(
        text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
    std::optional<size_t> area = AreaNumber(item);
    if (!area) return Refused(text, texts::kAreaListNotNumbers);
    if (std::find(result.areas.begin(), result.areas.end(), *area) != result.areas.end()) {
      return Refused(text, texts::kAreaListTwice);
    }
    result.areas.push_back(*area);
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  // Sorting after every item is taken makes "3, 1" yield {1, 3}.
  std::sort(result.areas.begin(), result.areas.end());
  return result;
}

bool AreaListed(const AreaList& areas, size_t area) {
  return areas.empty() || std::find(areas.begin(), areas.end(), area) != areas.end();
}

std::optional<size_t> FirstAreaPast(const AreaList& areas, size_t count) {
  for (size_t area : areas) {
    // The list is ascending, so this is the smallest such area: {1, 4, 5} with count 3 gives 4.
    if (area > count) return area;
  }
  return std::nullopt;
}

std::string AreaNotPairedText(size_t area, size_t count) {
  return texts::kAreaNotPaired + std::to_string(area) + texts::kAreaNotPairedMiddle +
         std::to_string(count) + texts::kAreaListEnd;
}

std::string AreaNotInFileText(size_t area, size_t count) {
  return texts::kAreaNotInFile + std::to_string(area) + texts::kAreaNotInFileMiddle +
         std::to_string(count) + texts::kAreaListEnd;
}

}  // namespace qv
