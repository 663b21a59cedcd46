#pragma once
// Temperature levels with a 3 °C hysteresis, shared by the tray's traffic
// light and the window's colours; each keeps its own map of sensors.
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/settings_store.h"
#include "smart/smart_info.h"

namespace tw {

inline constexpr int kLevelGreen = 0;
inline constexpr int kLevelYellow = 1;
inline constexpr int kLevelRed = 2;
// "GRÜN", "GELB", "ROT".
std::string_view level_word(int level);

struct ThresholdPair {
    double yellow = 0;
    double red = 0;
    bool operator==(const ThresholdPair&) const = default;
};

// The temperature thresholds of the settings; the defaults until they are read.
struct AlarmThresholds {
    ThresholdPair gpu{AlarmDefaults::kGpuYellow, AlarmDefaults::kGpuRed};
    ThresholdPair cpu{AlarmDefaults::kCpuYellow, AlarmDefaults::kCpuRed};
    ThresholdPair ssd{70, 80};
    bool own_ssd = false;  // the user set at least one SSD key
    bool operator==(const AlarmThresholds&) const = default;
};
// A pair the user broke (yellow not below red) falls back as a whole.
AlarmThresholds load_thresholds(const SettingsStore& store);
// The user's own SSD pair, else the drive's limits when they make sense, else 70/80.
ThresholdPair drive_thresholds(const AlarmThresholds& thresholds, const SmartInfo& drive);

inline constexpr double kAlarmHysteresis = 3.0;

struct AlarmLevels {
    std::map<std::string, int, std::less<>> levels;
    std::map<std::string, unsigned, std::less<>> misses;  // checks in a row without a reading
};

struct LevelChange {
    int previous = kLevelGreen;  // a new sensor counts as green before
    int level = kLevelGreen;
};

// Records the reading; nothing when the level stayed (or a new sensor starts green).
std::optional<LevelChange> alarm_level(AlarmLevels& alarms, const std::string& sensor, double celsius,
                                       ThresholdPair thresholds);

// Counts a miss for every sensor of the group ("GPU ", "SSD ") not read now;
// drops and returns those that reached `limit` misses.
std::vector<std::string> prune_missing(AlarmLevels& alarms, std::string_view group,
                                       std::span<const std::string> read_now, unsigned limit);

// The highest level over all sensors; nothing without sensors.
std::optional<int> highest_level(const AlarmLevels& alarms);

// Sensor names: the keys of the levels and the words in logs. Each name
// starts with its group.
inline constexpr std::string_view kGpuSensorGroup = "GPU ";
inline constexpr std::string_view kSsdSensorGroup = "SSD ";
std::string hotspot_sensor(std::size_t card_number);  // "GPU {n} Hotspot"
std::string drive_sensor(const SmartInfo& drive);     // "SSD {n} {model}"

struct AlarmReading {
    std::string sensor;
    double celsius = 0;
    ThresholdPair thresholds;
};
// The drives that report a temperature, with their thresholds.
std::vector<AlarmReading> drive_readings(const std::vector<SmartInfo>& drives, const AlarmThresholds& thresholds);

struct AlarmPass {
    struct Change {
        std::size_t reading;  // index into the pass's readings
        LevelChange change;
    };
    std::vector<Change> changes;
    std::vector<std::string> dropped;  // sensors of the group that stayed unread too long
};
// One pass over a group of sensors, for the tray and the window alike:
// records every reading and drops the group's sensors that were missed
// `miss_limit` passes in a row.
AlarmPass run_alarm_pass(AlarmLevels& alarms, std::string_view group, const std::vector<AlarmReading>& readings,
                         unsigned miss_limit);

}  // namespace tw
