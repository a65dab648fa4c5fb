#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/connection_diagnosis.h"

namespace qv {

// The findings as JSON: an array of objects {"code", "message", "facts": {name: value, ...}}, the
// facts in the order they were seen.
nlohmann::ordered_json FindingsJson(const std::vector<Finding>& findings);

// The findings as text for a person: the code, the message, then the facts as "  name: value"
// lines; a blank line between findings.
std::string FindingsText(const std::vector<Finding>& findings);

// JSON text that is always written: bytes from outside that are not UTF-8 (a command line, a
// file name) are replaced rather than refused.
std::string JsonText(const nlohmann::ordered_json& value, int indent = -1);

}  // namespace qv
