/*
 * Runs one alarm pass over a group's readings and reports the outcome: a log line per change or
 * dropped sensor, at most one balloon, and a new traffic light if the highest level moved. The
 * levels live in state.alarms between passes, so a call reports changes against earlier ones.
 */
#include "tray/temperature_alarms.h"

#include <algorithm>

#include "base/text.h"

namespace tw {
namespace {

std::string change_message(const AlarmReading& reading, const LevelChange& change) {
    const std::string head = "Temperatur " + reading.sensor + ": ";
    const std::string value = format_shortest(reading.celsius) + " °C";
    if (change.level == kLevelGreen) return head + "wieder " + std::string(level_word(kLevelGreen)) + " bei " + value;
    // Names the threshold of the new level, also on the way down: with yellow 80 and red 90, a
    // fall from red to 85 °C quotes 80.
    const double threshold = change.level == kLevelRed ? reading.thresholds.red : reading.thresholds.yellow;
    return head + std::string(level_word(change.previous)) + " → " + std::string(level_word(change.level)) + " bei " +
           value + " (Schwelle " + format_shortest(threshold) + " °C)";
}

}  // namespace

void run_alarms(TrayState& state, TrayShell& shell, std::string_view group, const std::vector<AlarmReading>& readings,
                unsigned miss_limit) {
    const AlarmPass pass = run_alarm_pass(state.alarms, group, readings, miss_limit);
    std::vector<std::string> messages;
    bool any_red = false;
    for (const AlarmPass::Change& changed : pass.changes) {
        // `changed.reading` is an index into `readings`, so this must be the same list the pass
        // was given.
        messages.push_back(change_message(readings[changed.reading], changed.change));
        shell.log("Tray: " + messages.back());
        any_red = any_red || changed.change.level == kLevelRed;
    }
    for (const std::string& sensor : pass.dropped) {
        shell.log("Tray: Temperatur " + sensor + ": kein Messwert mehr – aus der Ampel genommen");
    }
    if (!messages.empty()) {
        shell.balloon(any_red ? "Taktwerk – Temperatur ROT" : "Taktwerk – Temperatur", join(messages, "\n"),
                      any_red ? BalloonIcon::Warning : BalloonIcon::Info);
    }
    // Taken over the levels of all groups, so a pass for the GPUs does not hide a hot SSD. It is
    // compared even without messages, since a dropped sensor can change it too.
    const std::optional<int> light = highest_level(state.alarms);
    if (light != state.traffic_light) {
        state.traffic_light = light;
        shell.refresh_icon();
    }
}

}  // namespace tw
