/*
 * Runs one pass of the recorder: it collects card, CPU and system readings through
 * RecorderSources, feeds the hotspot temperatures to the alarms, writes the values into the shared
 * history slot and ends with the electricity step. Settings are refreshed first because the alarm
 * thresholds come from them. What must last between passes lives in TrayState.
 */
#include "tray/recorder_tick.h"

#include "tray/temperature_alarms.h"

namespace tw {
namespace {

void refresh_settings(TrayState& state, RecorderSources& sources) {
    // The time is taken before the file is read, so a write that falls in between shows up as a
    // difference on the next tick.
    const auto modified = sources.settings_modified_time();
    // Tests for a different time, not a newer one, so an older file put back is read too. The
    // loaded flag covers the first tick, when an empty stored time could equal an empty file time.
    if (state.settings_loaded && modified == state.settings_modified) return;
    state.settings = sources.read_settings();
    state.settings_modified = modified;
    state.settings_loaded = true;
}

void take_recorder_sample(TrayState& state, RecorderSources& sources, double now_s) {
    HistoryRecorder& history = state.history;
    // Between two samples the stored one stays and fills the slots in the meantime.
    if (history.recorder_sample_at_s && now_s - *history.recorder_sample_at_s < kRecorderSampleIntervalS) return;
    history.recorder_sample = sources.recorder_sample(state.cards, kRecorderSampleIntervalS);
    history.recorder_sample_at_s = now_s;
}

void put_drive_letters(HistoryRecorder& history) {
    const std::string letters = history_drive_letters(*history.recorder_sample);
    // header_drives is updated only together with the block, so it records what the block really
    // contains.
    if (letters == history.header_drives || history.block == nullptr) return;
    write_history_drives(history.block, letters);
    history.header_drives = letters;
}

}  // namespace

void recorder_tick(TrayState& state, RecorderSources& sources, TrayShell& shell) {
    const double now_s = sources.monotonic_s();
    refresh_settings(state, sources);

    HistoryValues values = empty_history_values();
    std::vector<PowerComponent> power;
    std::vector<AlarmReading> hotspots;
    const ThresholdPair thresholds = load_thresholds(state.settings).gpu;
    for (std::size_t n = 1; n <= state.cards.size(); ++n) {
        const auto sensors = sources.card_sensors(state.cards[n - 1]);
        if (!sensors) break;  // no driver: no card can be read this second
        add_card_values(values, n, *sensors);
        // An absent power value becomes a component marked not present, which power_total leaves
        // out instead of counting it as 0 W.
        power.push_back({sensors->power.has_value(), static_cast<double>(sensors->power.value_or(0))});
        if (sensors->temp_hotspot) {
            hotspots.push_back({hotspot_sensor(n), static_cast<double>(*sensors->temp_hotspot), thresholds});
        }
    }
    // Called with an empty list too, so the alarm pass still takes place while the driver is away.
    run_alarms(state, shell, kGpuSensorGroup, hotspots, kGpuMissLimit);

    HistoryRecorder& history = state.history;
    if (auto cpu = sources.cpu_sample()) {
        add_cpu_values(values, *cpu);
        power.push_back({cpu->package_power_w.has_value(), cpu->package_power_w.value_or(0)});
        history.cpu_sample = std::move(*cpu);
    }
    take_recorder_sample(state, sources, now_s);
    if (history.recorder_sample) {
        add_recorder_values(values, *history.recorder_sample, state.cards.size());
        put_drive_letters(history);
    }
    if (history.block != nullptr) write_history_slot(history.block, values);

    // Called without readings as well: the empty total closes the running interval, and a save
    // that is due still happens.
    account_second(state.electricity, power_total(power), now_s, sources.local_time(), sources);
}

void save_electricity_on_exit(TrayState& state, RecorderSources& sources) {
    save_on_exit(state.electricity, sources.monotonic_s(), sources.local_time(), sources);
}

}  // namespace tw
