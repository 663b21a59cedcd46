#pragma once
// The monitoring report of "--ueberwachung-lesen": one sample as German text
// or as JSON ("--json"; members in docs/json-berichte.md).
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "smart/smart_info.h"
#include "ueberwachung/system_sample.h"

namespace tw {

// Lines ended by "\n"; `errors` are the sampler's "nicht messbar" notes,
// `drives` what the SMART reader found.
std::string format_monitor_report(const SystemSample& sample, const std::vector<std::string>& errors,
                                  const std::vector<SmartInfo>& drives);

// The same facts; what the sampler could not measure is null, rates unrounded.
nlohmann::ordered_json monitor_report_json(const SystemSample& sample, const std::vector<std::string>& errors,
                                           const std::vector<SmartInfo>& drives);

}  // namespace tw
