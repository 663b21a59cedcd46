/*
 * Turns temperatures into green, yellow and red levels and reports only the changes.
 * drive_readings pairs each drive's temperature with its thresholds, run_alarm_pass feeds readings
 * to alarm_level and then lets prune_missing drop sensors that stayed silent. All memory between
 * passes lies in the caller's AlarmLevels, so separate callers do not affect each other.
 */
#include "ueberwachung/temperature_alarm.h"

#include <algorithm>
#include <cmath>

namespace tw {
namespace {

ThresholdPair threshold_pair(const SettingsStore& store, std::string_view group, ThresholdPair defaults) {
    const std::string prefix = "ALARM_" + std::string(group);
    const ThresholdPair read{temperature_setting_or(store, prefix + "_GELB", defaults.yellow),
                             temperature_setting_or(store, prefix + "_ROT", defaults.red)};
    // A single key can break the pair: with defaults 70/80 and only yellow read as 85, 85 is not
    // below 80 and both values return to 70/80.
    return read.yellow < read.red ? read : defaults;
}

}  // namespace

std::string_view level_word(int level) {
    switch (level) {
        case kLevelGreen: return "GRÜN";
        case kLevelYellow: return "GELB";
        default: return "ROT";
    }
}

AlarmThresholds load_thresholds(const SettingsStore& store) {
    const AlarmThresholds defaults;
    AlarmThresholds thresholds;
    thresholds.gpu = threshold_pair(store, "GPU", defaults.gpu);
    thresholds.cpu = threshold_pair(store, "CPU", defaults.cpu);
    thresholds.ssd = threshold_pair(store, "SSD", defaults.ssd);
    // Depends on the keys being present, not on their values, so a pair that fell back to the
    // defaults still takes precedence over the drive's limits.
    thresholds.own_ssd = store.get("ALARM_SSD_GELB").has_value() || store.get("ALARM_SSD_ROT").has_value();
    return thresholds;
}

ThresholdPair drive_thresholds(const AlarmThresholds& thresholds, const SmartInfo& drive) {
    if (thresholds.own_ssd) return thresholds.ssd;
    if (drive.has_limits && drive.warning_limit_c > 0 && drive.warning_limit_c < drive.critical_limit_c)
        return {drive.warning_limit_c, drive.critical_limit_c};
    return AlarmThresholds{}.ssd;
}

std::optional<LevelChange> alarm_level(AlarmLevels& alarms, const std::string& sensor, double celsius,
                                       ThresholdPair thresholds) {
    // Any reading ends the row of misses, so only consecutive ones add up.
    alarms.misses.erase(sensor);
    const auto known = alarms.levels.find(sensor);
    const std::optional<int> previous = known == alarms.levels.end() ? std::nullopt : std::optional<int>(known->second);
    const double yellow = thresholds.yellow;
    const double red = thresholds.red;
    int level = kLevelGreen;
    // The hysteresis delays only the way down. With 70/80, a red sensor stays red at 78, turns
    // yellow at 77 and green at 67, while a yellow one turns red at exactly 80 and is still yellow
    // at 68.
    if (previous == kLevelRed) {
        level = celsius > red - kAlarmHysteresis      ? kLevelRed
                : celsius > yellow - kAlarmHysteresis ? kLevelYellow
                                                      : kLevelGreen;
    } else if (previous == kLevelYellow) {
        level = celsius >= red ? kLevelRed : celsius > yellow - kAlarmHysteresis ? kLevelYellow : kLevelGreen;
    } else {
        level = celsius >= red ? kLevelRed : celsius >= yellow ? kLevelYellow : kLevelGreen;
    }
    // Stored even when nothing is returned, so a sensor that starts green is known to
    // prune_missing and highest_level.
    alarms.levels.insert_or_assign(sensor, level);
    const int before = previous.value_or(kLevelGreen);
    if (level == before) return std::nullopt;
    return LevelChange{before, level};
}

std::vector<std::string> prune_missing(AlarmLevels& alarms, std::string_view group,
                                       std::span<const std::string> read_now, unsigned limit) {
    std::vector<std::string> dropped;
    for (auto it = alarms.levels.begin(); it != alarms.levels.end();) {
        const std::string& sensor = it->first;
        if (!sensor.starts_with(group) || std::ranges::find(read_now, sensor) != read_now.end()) {
            ++it;
            continue;
        }
        // The count starts at 0 for a new entry. With a limit of 3, the first two misses keep the
        // sensor and the third drops it.
        if (++alarms.misses[sensor] < limit) {
            ++it;
            continue;
        }
        // `sensor` refers to the key inside the map node, so both uses must come before the node
        // is erased.
        dropped.push_back(sensor);
        alarms.misses.erase(sensor);
        // erase returns the next element, so this path does not advance the iterator itself.
        it = alarms.levels.erase(it);
    }
    return dropped;
}

std::optional<int> highest_level(const AlarmLevels& alarms) {
    std::optional<int> highest;
    for (const auto& [sensor, level] : alarms.levels) highest = std::max(highest.value_or(level), level);
    return highest;
}

std::string hotspot_sensor(std::size_t card_number) {
    return std::string(kGpuSensorGroup) + std::to_string(card_number) + " Hotspot";
}

std::string drive_sensor(const SmartInfo& drive) {
    return std::string(kSsdSensorGroup) + std::to_string(drive.drive_number) + " " + drive.model;
}

std::vector<AlarmReading> drive_readings(const std::vector<SmartInfo>& drives, const AlarmThresholds& thresholds) {
    std::vector<AlarmReading> readings;
    for (const SmartInfo& drive : drives) {
        // A NaN would fail every comparison in alarm_level and pass as green. A drive skipped here
        // counts as a miss instead if its sensor is already known.
        if (drive.kind != SmartKind::WithTemperature || !std::isfinite(drive.temperature_c)) continue;
        readings.push_back({drive_sensor(drive), drive.temperature_c, drive_thresholds(thresholds, drive)});
    }
    return readings;
}

AlarmPass run_alarm_pass(AlarmLevels& alarms, std::string_view group, const std::vector<AlarmReading>& readings,
                         unsigned miss_limit) {
    AlarmPass pass;
    std::vector<std::string> read_now;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        read_now.push_back(readings[i].sensor);
        if (const auto change = alarm_level(alarms, readings[i].sensor, readings[i].celsius, readings[i].thresholds)) {
            pass.changes.push_back({i, *change});
        }
    }
    // Runs even when there are no readings at all, and then every known sensor of the group
    // collects a miss.
    pass.dropped = prune_missing(alarms, group, read_now, miss_limit);
    return pass;
}

}  // namespace tw
