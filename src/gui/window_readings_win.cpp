/*
 * Fills state.readings with system, processor and drive figures. start has to run first: it builds
 * the samplers from the cards already in the state, takes the first samples and launches the
 * reader thread. sample then polls those same members and skips a sampler or reader that is empty.
 */
#include "gui/window_readings_win.h"

#include <windows.h>

#include <algorithm>

#include "gui/overview_sections.h"
#include "ueberwachung/process_cost_win.h"

namespace tw {

void WindowReadings::start(WindowState& state) {
    std::vector<GpuCard> cards;
    for (const CardView& view : state.cards) cards.push_back(view.card);
    sampler_.emplace(create_system_sampler(cards, SamplerOptions{}));
    state.readings.sample = sampler_->sample(0);
    cpu_ = create_cpu_monitor();
    if (cpu_) {
        // An unreadable model is not stored, so cpu_name keeps its earlier value.
        if (cpu_->identity().model != kUnreadableModel) state.readings.cpu_name = cpu_->identity().model;
        take_cpu_sample(state, cpu_->sample());
    } else {
        state.readings.cpu_unmeasurable = std::string(kCpuCountersMissingReason);
    }
    // The call returns 0 on failure, hence the floor of 1.
    state.readings.logical_processors = std::max<DWORD>(1, GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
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
    if (const auto tray = tray_process_times(static_cast<double>(GetTickCount64()) / 1000.0)) {
        state.readings.tray_cost.add(*tray);
    } else {
        state.readings.tray_cost.clear();
    }
    // The delivery count marks a list already taken, so it neither updates the drive levels again
    // nor reports a change.
    if (smart_ && smart_->deliveries() != state.readings.smart_deliveries) {
        state.readings.smart_deliveries = smart_->deliveries();
        if (auto drives = smart_->latest()) state.readings.smart = std::move(*drives);
        update_drive_levels(state);
        changed = true;
    }
    return changed;
}

}  // namespace tw
