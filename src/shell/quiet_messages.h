#pragma once

#include <string>

#include "common/messages.h"

namespace qv {

// Messages that nobody sees: for a link or a search whose result is looked at, not shown (the
// ports listing's automatic search, the looks at the device while a wait watches it).
class QuietMessages final : public Messages {
 public:
  void ShowError(const std::string&) override {}
  void ShowInfo(const std::string&) override {}
  int AskYesNo(const std::string&) override { return kNo; }
};

}  // namespace qv
