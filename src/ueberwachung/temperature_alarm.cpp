#include "ueberwachung/temperature_alarm.h"

#include <algorithm>

namespace tw {
namespace {

// A pair the user broke (yellow not below red) falls back as a whole.
ThresholdPair threshold_pair(const SettingsStore& settings, std::string_view yellow_key, std::string_view red_key,
                             ThresholdPair defaults) {
    const ThresholdPair read{temperature_setting_or(settings, yellow_key, defaults.yellow),
                             temperature_setting_or(settings, red_key, defaults.red)};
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

ThresholdPair gpu_thresholds(const SettingsStore& settings) {
    return threshold_pair(settings, "ALARM_GPU_GELB", "ALARM_GPU_ROT", kGpuDefaultThresholds);
}

ThresholdPair cpu_thresholds(const SettingsStore& settings) {
    return threshold_pair(settings, "ALARM_CPU_GELB", "ALARM_CPU_ROT", kCpuDefaultThresholds);
}

ThresholdPair ssd_thresholds(const SettingsStore& settings, const SmartInfo& drive) {
    if (settings.get("ALARM_SSD_GELB") || settings.get("ALARM_SSD_ROT"))
        return threshold_pair(settings, "ALARM_SSD_GELB", "ALARM_SSD_ROT", kSsdDefaultThresholds);
    if (drive.has_limits && drive.warning_limit_c > 0 && drive.warning_limit_c < drive.critical_limit_c)
        return {drive.warning_limit_c, drive.critical_limit_c};
    return kSsdDefaultThresholds;
}

std::optional<LevelChange> alarm_level(AlarmLevels& alarms, const std::string& sensor, double celsius,
                                       ThresholdPair thresholds) {
    alarms.misses.erase(sensor);
    const auto known = alarms.levels.find(sensor);
    const std::optional<int> previous =
        known == alarms.levels.end() ? std::nullopt : std::optional<int>(known->second);
    const double yellow = thresholds.yellow;
    const double red = thresholds.red;
    int level = kLevelGreen;
    if (previous == kLevelRed) {
        level = celsius > red - kAlarmHysteresis ? kLevelRed
                : celsius > yellow - kAlarmHysteresis ? kLevelYellow
                                                      : kLevelGreen;
    } else if (previous == kLevelYellow) {
        level = celsius >= red ? kLevelRed : celsius > yellow - kAlarmHysteresis ? kLevelYellow : kLevelGreen;
    } else {
        level = celsius >= red ? kLevelRed : celsius >= yellow ? kLevelYellow : kLevelGreen;
    }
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
        if (++alarms.misses[sensor] < limit) {
            ++it;
            continue;
        }
        dropped.push_back(sensor);
        alarms.misses.erase(sensor);
        it = alarms.levels.erase(it);
    }
    return dropped;
}

std::optional<int> highest_level(const AlarmLevels& alarms) {
    std::optional<int> highest;
    for (const auto& [sensor, level] : alarms.levels) highest = std::max(highest.value_or(level), level);
    return highest;
}

}  // namespace tw
