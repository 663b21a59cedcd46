#pragma once
// "--ueberwachung-lesen": two samples 1 s apart, the second one reported.
#include <string>
#include <vector>

#include "adl/gpu_cards.h"
#include "ueberwachung/monitor_report.h"

namespace tw {

struct MonitorReading {
    SystemSample sample;
    std::vector<std::string> errors;  // the sampler's "nicht messbar" notes
};

MonitorReading read_monitor_sample(const std::vector<GpuCard>& cards);

}  // namespace tw
