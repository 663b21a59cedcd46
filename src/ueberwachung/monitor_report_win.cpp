#include "ueberwachung/monitor_report_win.h"

#include <windows.h>

#include "ueberwachung/sampler_win.h"

namespace tw {

std::string monitor_report_text(const std::vector<GpuCard>& cards, const std::vector<SmartInfo>& drives) {
    SystemSampler sampler = create_system_sampler(cards, {.track_daily_writes = false, .with_process_counter = true});
    // The first sample only sets the baseline for rates and CPU load.
    Sleep(1000);
    (void)sampler.sample(1.0);
    Sleep(1000);
    const SystemSample sample = sampler.sample(1.0);
    return format_monitor_report(sample, sampler.errors(), drives);
}

}  // namespace tw
