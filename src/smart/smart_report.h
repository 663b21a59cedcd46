#pragma once
// The text of "--smart-lesen": one line per drive, then the task's state.
#include <string>
#include <vector>

#include "smart/smart_info.h"

namespace tw {

std::string smart_report_text(const std::vector<SmartInfo>& drives, bool task_exists);

// One decimal with a decimal comma ("12,3"), independent of the locale.
std::string one_decimal_comma(double value);

}  // namespace tw
