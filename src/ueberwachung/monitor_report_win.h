#pragma once
// "--ueberwachung-lesen": two samples 1 s apart, the second one as text.
#include <string>
#include <vector>

#include "adl/gpu_cards.h"
#include "ueberwachung/monitor_report.h"

namespace tw {

// `drives`: what the SMART reader found; without values the report shows the
// monitor's own estimate of the day's writes.
std::string monitor_report_text(const std::vector<GpuCard>& cards, const std::vector<SmartInfo>& drives);

}  // namespace tw
