#pragma once
// The monitoring report of "--ueberwachung-lesen": one sample as German text.
#include <optional>
#include <string>
#include <vector>

#include "smart/smart_info.h"
#include "ueberwachung/system_sample.h"

namespace tw {

// Lines ended by "\n"; `errors` are the sampler's "nicht messbar" notes,
// `drives` what the SMART reader found.
std::string format_monitor_report(const SystemSample& sample, const std::vector<std::string>& errors,
                                  const std::vector<SmartInfo>& drives);

}  // namespace tw
