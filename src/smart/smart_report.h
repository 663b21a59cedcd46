#pragma once
// The text of "--smart-lesen": one line per drive, then the task's state; and
// the same as JSON ("--json"; members in docs/json-berichte.md).
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "smart/smart_info.h"

namespace tw {

std::string smart_report_text(const std::vector<SmartInfo>& drives, bool task_exists);
// A drive without values has null for every value and its note.
nlohmann::ordered_json smart_report_json(const std::vector<SmartInfo>& drives, bool task_exists);

}  // namespace tw
