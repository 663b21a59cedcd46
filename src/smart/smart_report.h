#pragma once
// The text of "--smart-lesen": one line per drive, then the task's state.
#include <string>
#include <vector>

#include "smart/smart_info.h"

namespace tw {

std::string smart_report_text(const std::vector<SmartInfo>& drives, bool task_exists);

}  // namespace tw
