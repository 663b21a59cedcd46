/*
 * Turns one system sample per call into a verdict, carries it into the tray's state, log and
 * balloon, then hands the drive temperatures to the alarms. A verdict needs build_monitoring_state
 * to have run and supplied a sampler; without one, the tick still makes the alarm pass and
 * refreshes the icon.
 */
#include "tray/monitoring_tick.h"

#include "base/app_paths.h"
#include "tray/temperature_alarms.h"
#include "ueberwachung/temperature_alarm.h"

namespace tw {
namespace {

// After a balloon at 1000 s, a return to red at 2500 s is only logged; one at 2800 s shows again.
constexpr double kRedNoticePauseS = 1800;

void publish(MonitoringState& monitor, TrayShell& shell, const Verdict& verdict, double monotonic_s,
             const LocalTime& now) {
    const std::optional<int> previous = std::exchange(monitor.level, verdict.level);
    monitor.line = std::string(level_word(verdict.level)) + ": " + verdict.text;
    // The line above is renewed even at an unchanged level, so its text stays current. The first
    // verdict meets an empty `previous` and so counts as a change.
    if (previous == verdict.level) return;
    append_monitoring_log(app_paths::data_file("ueberwachung.log"), now,
                          std::string(level_word(verdict.level)) + " " + verdict.text);
    if (verdict.level != kLevelRed) return;
    if (monitor.last_red_notice_s && monotonic_s - *monitor.last_red_notice_s < kRedNoticePauseS) return;
    monitor.last_red_notice_s = monotonic_s;
    shell.balloon("Taktwerk – Lücke " + std::string(level_word(kLevelRed)), verdict.text, BalloonIcon::Info);
}

std::vector<AlarmReading> ssd_readings(const TrayState& state) {
    if (!state.monitor) return {};
    return drive_readings(state.monitor->smart, load_thresholds(state.settings));
}

}  // namespace

MonitoringState::MonitoringState(MonitoringSources from, std::size_t cards)
    : sources(std::move(from)),
      history(sources.sampler ? sources.sampler->gpu_memory_adapters() : 0),
      card_count(cards) {}

void build_monitoring_state(TrayState& state, TrayShell& shell) {
    state.monitor.reset();  // the old sampler goes before the new one opens its counters
    state.monitor.emplace(shell.monitoring_sources(state.cards), state.cards.size());
}

void monitoring_tick(TrayState& state, TrayShell& shell, double monotonic_s, const LocalTime& now) {
    if (state.monitor && state.monitor->sources.sampler) {
        MonitoringState& monitor = *state.monitor;
        const SystemSample sample = monitor.sources.sampler->sample(monitor.history.period_s);
        if (auto verdict = judge_sample(monitor.history, sample)) {
            if (monitor.sources.smart) {
                // When the reader has nothing, the list taken earlier stays in use for the verdict
                // and the alarms.
                if (auto latest = monitor.sources.smart->latest()) monitor.smart = std::move(*latest);
            }
            // Must precede publish, which stores, logs and announces the level it finds in the
            // verdict.
            merge_drive_alarm(*verdict, worst_drive_alarm(monitor.smart));
            publish(monitor, shell, *verdict, monotonic_s, now);
        }
    }
    run_alarms(state, shell, kSsdSensorGroup, ssd_readings(state), kSsdMissLimit);
    shell.refresh_icon();
}

}  // namespace tw
