#pragma once
// The tray's monitoring state: a sampler of its own, the SMART result and
// the verdict's histories. Rebuilt when the number of cards changes.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "smart/smart_info.h"
#include "smart/smart_thread.h"
#include "ueberwachung/system_sample.h"
#include "ueberwachung/verdict.h"

namespace tw {

class MonitorSampler {
public:
    virtual ~MonitorSampler() = default;
    virtual std::size_t gpu_memory_adapters() const = 0;
    virtual SystemSample sample(double seconds_since_previous) = 0;
};

struct MonitoringSources {
    std::unique_ptr<MonitorSampler> sampler;   // null: nothing can be sampled
    std::shared_ptr<SharedSmartResult> smart;  // null: no SMART reader
};

struct MonitoringState {
    MonitoringState(MonitoringSources from, std::size_t cards);

    MonitoringSources sources;
    MonitoringHistory history;
    std::vector<SmartInfo> smart;  // the list last taken from the reader
    std::optional<int> level;      // none until the first verdict
    std::string line = "noch keine Messung";
    std::optional<double> last_red_notice_s;  // monotonic
    std::size_t card_count = 0;
};

}  // namespace tw
