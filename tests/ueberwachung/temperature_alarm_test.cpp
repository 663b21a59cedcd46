// Levels with their 3 °C hysteresis, dropping silent sensors, and the
// threshold pairs read from the settings.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ueberwachung/temperature_alarm.h"

namespace tw {
namespace {

struct Step {
    double celsius;
    int level;
    std::optional<LevelChange> change;
};

void run_steps(AlarmLevels& alarms, ThresholdPair thresholds, const std::vector<Step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const auto change = alarm_level(alarms, "GPU 1 Hotspot", step.celsius, thresholds);
        EXPECT_EQ(alarms.levels.at("GPU 1 Hotspot"), step.level) << "step " << i << " at " << step.celsius;
        EXPECT_EQ(change.has_value(), step.change.has_value()) << "step " << i;
        if (change && step.change) {
            EXPECT_EQ(change->previous, step.change->previous) << "step " << i;
            EXPECT_EQ(change->level, step.change->level) << "step " << i;
        }
    }
}

TEST(TemperatureAlarm, HysteresisOnTheWayDown) {
    const ThresholdPair gpu{95, 105};
    {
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
    EXPECT_FALSE(alarm_level(alarms, "SSD 0 Evo", 40, kSsdDefaultThresholds));
    const auto hot = alarm_level(alarms, "SSD 1 Evo", 72, kSsdDefaultThresholds);
    ASSERT_TRUE(hot);
    EXPECT_EQ(hot->previous, 0);
    EXPECT_EQ(hot->level, 1);
}

TEST(TemperatureAlarm, SilentSensorsOfTheGroupDropAtTheLimitAndAReadingResetsTheCount) {
    AlarmLevels alarms;
    alarm_level(alarms, "GPU 1 Hotspot", 50, kGpuDefaultThresholds);
    alarm_level(alarms, "SSD 0 Evo", 50, kSsdDefaultThresholds);
    const std::vector<std::string> none;
    EXPECT_TRUE(prune_missing(alarms, "SSD ", none, 2).empty());
    alarm_level(alarms, "SSD 0 Evo", 51, kSsdDefaultThresholds);  // read again: the count starts over
    EXPECT_TRUE(prune_missing(alarms, "SSD ", none, 2).empty());
    EXPECT_EQ(prune_missing(alarms, "SSD ", none, 2), std::vector<std::string>{"SSD 0 Evo"});
    EXPECT_FALSE(alarms.levels.contains("SSD 0 Evo"));
    EXPECT_FALSE(alarms.misses.contains("SSD 0 Evo"));
    EXPECT_TRUE(alarms.levels.contains("GPU 1 Hotspot"));  // other group untouched
    EXPECT_EQ(highest_level(alarms), 0);
    const std::vector<std::string> gpu_read = {"GPU 1 Hotspot"};
    EXPECT_TRUE(prune_missing(alarms, "GPU ", gpu_read, 1).empty());
    EXPECT_EQ(prune_missing(alarms, "GPU ", none, 1).size(), 1u);
    EXPECT_EQ(highest_level(alarms), std::nullopt);
}

TEST(TemperatureAlarm, ThresholdPairsFromTheSettings) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> keys;
        ThresholdPair gpu;
        ThresholdPair ssd;  // for a drive with limits 65/75
    };
    const std::vector<Case> cases = {
        {{}, {95, 105}, {65, 75}},
        {{{"ALARM_GPU_GELB", "92,5"}}, {92.5, 105}, {65, 75}},
        {{{"ALARM_GPU_GELB", "200"}}, {95, 105}, {65, 75}},  // outside the range: default
        {{{"ALARM_GPU_GELB", "110"}}, {95, 105}, {65, 75}},  // yellow not below red: both defaults
        {{{"ALARM_SSD_ROT", "75"}}, {95, 105}, {70, 75}},    // one own key: own pair for every drive
        {{{"ALARM_SSD_ROT", "65"}}, {95, 105}, {70, 80}},
        {{{"ALARM_SSD_GELB", "x"}}, {95, 105}, {70, 80}},
    };
    SmartInfo drive;
    drive.has_limits = true;
    drive.warning_limit_c = 65;
    drive.critical_limit_c = 75;
    for (const Case& c : cases) {
        SettingsStore settings;
        for (const auto& [key, value] : c.keys) settings.set(key, value);
        const ThresholdPair gpu = gpu_thresholds(settings);
        const ThresholdPair ssd = ssd_thresholds(settings, drive);
        const std::string name = c.keys.empty() ? "keine" : c.keys[0].first + "=" + c.keys[0].second;
        EXPECT_EQ(gpu.yellow, c.gpu.yellow) << name;
        EXPECT_EQ(gpu.red, c.gpu.red) << name;
        EXPECT_EQ(ssd.yellow, c.ssd.yellow) << name;
        EXPECT_EQ(ssd.red, c.ssd.red) << name;
    }
    // Drive limits that make no sense give 70/80.
    SmartInfo odd = drive;
    odd.warning_limit_c = 80;
    EXPECT_EQ(ssd_thresholds({}, odd).red, 80);
    EXPECT_EQ(ssd_thresholds({}, odd).yellow, 70);
    EXPECT_EQ(ssd_thresholds({}, SmartInfo{}).yellow, 70);
}

}  // namespace
}  // namespace tw
