// Levels with their 3 °C hysteresis, dropping silent sensors, and the
// thresholds read from the settings.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ueberwachung/temperature_alarm.h"

namespace tw {
namespace {

// One reading and what must hold after it: the level then stored for the sensor, and the reported
// change, which is empty when the reading left the level alone.
struct Step {
    double celsius;
    int level;
    std::optional<LevelChange> change;
};

// The same alarms object runs through every step, so a row depends on the rows before it: 94 °C is
// green as a first reading but stays yellow after 96.
void run_steps(AlarmLevels& alarms, ThresholdPair thresholds, const std::vector<Step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const auto change = alarm_level(alarms, "GPU 1 Hotspot", step.celsius, thresholds);
        EXPECT_EQ(alarms.levels.at("GPU 1 Hotspot"), step.level) << "step " << i << " at " << step.celsius;
        EXPECT_EQ(change.has_value(), step.change.has_value()) << "step " << i;
        // The checks above don't stop the test, so a missing change on either side gets here and
        // must not be dereferenced.
        if (change && step.change) {
            EXPECT_EQ(change->previous, step.change->previous) << "step " << i;
            EXPECT_EQ(change->level, step.change->level) << "step " << i;
        }
    }
}

TEST(TemperatureAlarm, HysteresisOnTheWayDown) {
    const ThresholdPair gpu{95, 105};
    {
        // Yellow starts at 95 and is left at 95 - 3 = 92: 92.1 still holds it, 92 itself ends it.
        AlarmLevels alarms;
        run_steps(alarms, gpu,
                  {{94, 0, std::nullopt},
                   {96, 1, LevelChange{0, 1}},
                   {94, 1, std::nullopt},
                   {92.1, 1, std::nullopt},
                   {92, 0, LevelChange{1, 0}}});
    }
    {
        AlarmLevels alarms;
        // Red starts at 105 and is left at 102. There the reading is still above 92, so it falls
        // only to yellow, while the last step at 92 drops from red to green in one change.
        run_steps(alarms, gpu,
                  {{110, 2, LevelChange{0, 2}},  // green straight to red
                   {102.5, 2, std::nullopt},
                   {102, 1, LevelChange{2, 1}},
                   {104.9, 1, std::nullopt},  // from yellow, red needs the threshold itself
                   {105, 2, LevelChange{1, 2}},
                   {92, 0, LevelChange{2, 0}}});
    }
}

TEST(TemperatureAlarm, ANewSensorCountsAsPreviouslyGreen) {
    AlarmLevels alarms;
    // A first reading in the green reports nothing, although the sensor was unknown until now.
    EXPECT_FALSE(alarm_level(alarms, "SSD 0 Evo", 40, AlarmThresholds{}.ssd));
    const auto hot = alarm_level(alarms, "SSD 1 Evo", 72, AlarmThresholds{}.ssd);
    ASSERT_TRUE(hot);
    EXPECT_EQ(hot->previous, 0);
    EXPECT_EQ(hot->level, 1);
}

TEST(TemperatureAlarm, SilentSensorsOfTheGroupDropAtTheLimitAndAReadingResetsTheCount) {
    AlarmLevels alarms;
    alarm_level(alarms, "GPU 1 Hotspot", 50, AlarmThresholds{}.gpu);
    alarm_level(alarms, "SSD 0 Evo", 50, AlarmThresholds{}.ssd);
    const std::vector<std::string> none;
    // First of the two misses allowed; the prefix "SSD " picks the group that was read.
    EXPECT_TRUE(prune_missing(alarms, "SSD ", none, 2).empty());
    alarm_level(alarms, "SSD 0 Evo", 51, AlarmThresholds{}.ssd);  // read again: the count starts over
    // Had the reading of 51 not cleared the count, this would be the second miss and the sensor
    // would go here already.
    EXPECT_TRUE(prune_missing(alarms, "SSD ", none, 2).empty());
    EXPECT_EQ(prune_missing(alarms, "SSD ", none, 2), std::vector<std::string>{"SSD 0 Evo"});
    EXPECT_FALSE(alarms.levels.contains("SSD 0 Evo"));
    EXPECT_FALSE(alarms.misses.contains("SSD 0 Evo"));
    EXPECT_TRUE(alarms.levels.contains("GPU 1 Hotspot"));  // other group untouched
    // The GPU sensor is left at 50 °C, so the highest level is green. Once no sensor remains, the
    // result is empty instead, which keeps "no data" apart from "green".
    EXPECT_EQ(highest_level(alarms), 0);
    const std::vector<std::string> gpu_read = {"GPU 1 Hotspot"};
    // With a limit of 1 a single miss is enough, so only its name in the list of read sensors
    // keeps the GPU here.
    EXPECT_TRUE(prune_missing(alarms, "GPU ", gpu_read, 1).empty());
    EXPECT_EQ(prune_missing(alarms, "GPU ", none, 1).size(), 1u);
    EXPECT_EQ(highest_level(alarms), std::nullopt);
}

TEST(Thresholds, PairRuleAndSsdFlag) {
    struct Case {
        SettingsStore::Map settings;
        AlarmThresholds expected;
    };
    const AlarmThresholds defaults;
    // Starts from the defaults, so each case spells out only what its settings change.
    auto with = [&](auto change) {
        AlarmThresholds t = defaults;
        change(t);
        return t;
    };
    // A pair counts only with yellow below red, otherwise both defaults return: 99 and 98 are
    // dropped together. A key set alone is paired with the default of the other, so yellow 92,5
    // (decimal comma) goes with red 105.
    const Case cases[] = {
        {{}, defaults},
        {{{"ALARM_GPU_GELB", "92,5"}}, with([](AlarmThresholds& t) { t.gpu = {92.5, 105}; })},
        {{{"ALARM_GPU_GELB", "200"}, {"ALARM_GPU_ROT", "abc"}}, defaults},
        {{{"ALARM_CPU_GELB", "99"}, {"ALARM_CPU_ROT", "98"}}, defaults},
        {{{"ALARM_CPU_GELB", "80"}, {"ALARM_CPU_ROT", "85.5"}}, with([](AlarmThresholds& t) { t.cpu = {80, 85.5}; })},
        {{{"ALARM_SSD_ROT", "75"}}, with([](AlarmThresholds& t) {
             t.ssd = {70, 75};
             // The flag follows the key being set, not the pair being usable: red 65 lies below
             // the default yellow 70 and is dropped, yet the flag stays true.
             t.own_ssd = true;
         })},
        {{{"ALARM_SSD_ROT", "65"}}, with([](AlarmThresholds& t) { t.own_ssd = true; })},
    };
    for (const Case& c : cases) {
        const AlarmThresholds read = load_thresholds(SettingsStore(c.settings));
        // An empty map has no first entry to name, hence the fixed label.
        EXPECT_EQ(read, c.expected) << (c.settings.empty() ? "(leer)" : c.settings.begin()->first);
    }
}

TEST(TemperatureAlarm, DriveThresholdsFromOwnKeysOrTheDrivesLimits) {
    SmartInfo drive;
    drive.has_limits = true;
    drive.warning_limit_c = 65;
    drive.critical_limit_c = 75;
    // Without an SSD key in the settings the limits reported by the drive decide.
    EXPECT_EQ(drive_thresholds(load_thresholds({}), drive), (ThresholdPair{65, 75}));
    SettingsStore own;
    own.set("ALARM_SSD_ROT", "75");
    EXPECT_EQ(drive_thresholds(load_thresholds(own), drive), (ThresholdPair{70, 75}));
    own.set("ALARM_SSD_ROT", "65");  // yellow not below red: own defaults, still not the drive's
    EXPECT_EQ(drive_thresholds(load_thresholds(own), drive), (ThresholdPair{70, 80}));
    SmartInfo odd = drive;
    // Warning 80 above critical 75 breaks the same yellow-below-red rule, so the defaults 70 and
    // 80 apply.
    odd.warning_limit_c = 80;  // limits that make no sense
    EXPECT_EQ(drive_thresholds(load_thresholds({}), odd), (ThresholdPair{70, 80}));
    EXPECT_EQ(drive_thresholds(load_thresholds({}), SmartInfo{}), (ThresholdPair{70, 80}));
}

}  // namespace
}  // namespace tw
