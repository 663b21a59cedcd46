#include "gui/window_readings_win.h"

#include "gui/overview_sections.h"

namespace tw {

void WindowReadings::start(WindowState& state) {
    std::vector<GpuCard> cards;
    for (const CardView& view : state.cards) cards.push_back(view.card);
    sampler_.emplace(create_system_sampler(cards, SamplerOptions{}));
    state.readings.sample = sampler_->sample(0);
    cpu_ = create_cpu_monitor();
    if (cpu_) {
        if (cpu_->identity().model != kUnreadableModel) state.readings.cpu_name = cpu_->identity().model;
        take_cpu_sample(state, cpu_->sample());
    } else {
        state.readings.cpu_unmeasurable = std::string(kCpuCountersMissingReason);
    }
    // The reader thread delivers the drives; each sample takes a new list.
    smart_ = start_smart_thread(false);
}

bool WindowReadings::sample(WindowState& state, double seconds) {
    bool changed = false;
    if (sampler_) {
        state.readings.sample = sampler_->sample(seconds);
        changed = true;
    }
    if (cpu_) {
        take_cpu_sample(state, cpu_->sample());
        changed = true;
    }
    if (smart_ && smart_->deliveries() != state.readings.smart_deliveries) {
        state.readings.smart_deliveries = smart_->deliveries();
        if (auto drives = smart_->latest()) state.readings.smart = std::move(*drives);
        update_drive_levels(state);
        changed = true;
    }
    return changed;
}

}  // namespace tw
