#pragma once
// The readings the window shows besides the cards: the system and processor
// samplers and the SMART reader thread.
#include <memory>
#include <optional>

#include "cpu/cpu_monitor_win.h"
#include "gui/window_state.h"
#include "smart/smart_win.h"
#include "ueberwachung/sampler_win.h"

namespace tw {

class WindowReadings {
public:
    // Creates the samplers for the state's cards and takes the first samples.
    void start(WindowState& state);
    // A sample `seconds` after the last one, and the SMART reader's newest
    // list; true when the state changed.
    bool sample(WindowState& state, double seconds);

private:
    std::optional<SystemSampler> sampler_;
    std::optional<CpuMonitor> cpu_;
    std::shared_ptr<SharedSmartResult> smart_;
};

}  // namespace tw
