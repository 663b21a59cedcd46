#include "ueberwachung/monitor_report_win.h"

#include <windows.h>

#include "ueberwachung/sampler_win.h"

namespace tw {

MonitorReading read_monitor_sample(const std::vector<GpuCard>& cards) {
    SystemSampler sampler = create_system_sampler(cards, {.track_daily_writes = false, .with_process_counter = true});
    // The first sample only sets the baseline for rates and CPU load.
    Sleep(1000);
    (void)sampler.sample(1.0);
    Sleep(1000);
    SystemSample sample = sampler.sample(1.0);
    return {std::move(sample), sampler.errors()};
}

}  // namespace tw
