/*
 * Turns the diagnosis findings into JSON or into text for a person, with each finding's facts in
 * their stored order.
 */
#include "shell/finding_report.h"

namespace qv {

nlohmann::ordered_json FindingsJson(const std::vector<Finding>& findings) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const Finding& finding : findings) {
    nlohmann::ordered_json facts = nlohmann::ordered_json::object();
    for (const auto& [name, value] : finding.facts)
      facts[name] = value;
    array.push_back({{"code", finding.code}, {"message", finding.message}, {"facts", facts}});
  }
  return array;
}

std::string FindingsText(const std::vector<Finding>& findings) {
  std::string text;
  for (const Finding& finding : findings) {
    // The finding before already ends with a newline, so this one leaves a blank line between
    // findings.
    if (!text.empty()) text += '\n';
    text += finding.code + "\n" + finding.message + "\n";
    for (const auto& [name, value] : finding.facts)
      text += "  " + name + ": " + value + "\n";
  }
  return text;
}

std::string JsonText(const nlohmann::ordered_json& value, int indent) {
  // With replace, bytes that are not UTF-8 are written as U+FFFD instead of raising; an indent of
  // -1 gives a single line.
  return value.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace qv
