#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The areas a restore is limited to, by their position in the two FATs (from 1), ascending and
// each once; empty: every area.
using AreaList = std::vector<size_t>;

// A list as a user writes it: numbers from 1, separated by commas ("2", "1,3"), spaces around a
// number allowed. Refused, with the text to show: an empty list or item, 0, anything but digits,
// and a number named twice (a slip of the finger more likely than a wish).
struct AreaListParse {
  AreaList areas;
  std::string refusal;  // empty when the list was taken
};
AreaListParse ParseAreaList(std::string_view text);

// Whether the restore writes area `area`: it is named, or no area is.
bool AreaListed(const AreaList& areas, size_t area);

// The first area of the list past `count`; nothing when every one is within it.
std::optional<size_t> FirstAreaPast(const AreaList& areas, size_t count);

// The refusal of an area past the smaller Count of the file's and the device's FAT, and (before
// the device's FAT is known) past the file's Count.
std::string AreaNotPairedText(size_t area, size_t count);
std::string AreaNotInFileText(size_t area, size_t count);

}  // namespace qv
