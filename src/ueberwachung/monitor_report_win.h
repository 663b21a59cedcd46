#pragma once
// "--ueberwachung-lesen": two samples 1 s apart, the second one as text.
#include <string>
#include <vector>

#include "adl/gpu_cards.h"
#include "ueberwachung/monitor_report.h"

namespace tw {

// `smart`: the SMART reader's records; until that reader exists the report
// gets none and shows the monitor's own estimate.
std::string monitor_report_text(const std::vector<GpuCard>& cards, const MonitorSmart& smart = {});

}  // namespace tw
