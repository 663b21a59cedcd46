#pragma once
// The tray's one-second tick: settings, card sensors, GPU temperature alarms,
// CPU and system samples, the history slot and the electricity step, in that
// order. Core code over what the sources hand in.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "strom/electricity.h"
#include "tray/tray_state.h"

namespace tw {

class RecorderSources : public ElectricitySink {
public:
    virtual std::optional<std::int64_t> settings_modified_time() = 0;
    virtual SettingsStore read_settings() = 0;
    // Nothing while the driver is not connected.
    virtual std::optional<GpuSensors> card_sensors(const GpuCard& card) = 0;
    // Nothing without a CPU monitor.
    virtual std::optional<CpuSample> cpu_sample() = 0;
    // The recorder's own sampler, made for `cards` on first use.
    virtual SystemSample recorder_sample(const std::vector<GpuCard>& cards, double interval_s) = 0;
    virtual double monotonic_s() = 0;
    virtual LocalTime local_time() = 0;
};

// The GPU temperature alarms report to `shell`.
void recorder_tick(TrayState& state, RecorderSources& sources, TrayShell& shell);

// "Beenden" and log-off.
void save_electricity_on_exit(TrayState& state, RecorderSources& sources);

}  // namespace tw
