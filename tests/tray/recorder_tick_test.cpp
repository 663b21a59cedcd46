// The tray's one-second recorder over scripted readings: what lands in the
// history slot, how often the slow sample is taken, and the electricity step.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/tray_fakes.h"
#include "tray/recorder_tick.h"

namespace tw {
namespace {

// Stands in for the machine behind the recorder: each reading comes from a public field that a
// test sets before or between ticks, and two counters plus the list of saves show what the
// recorder asked for. The fixture below fills these fields with one known scene and drives
// recorder_tick over it, moving the scripted clock itself, so no test waits for real time. Results
// are then read back from the history block, the tray state and the recording shell.
class ScriptedSources : public RecorderSources {
public:
    std::optional<std::int64_t> settings_modified_time() override { return settings_time; }
    SettingsStore read_settings() override {
        ++settings_reads;
        return settings;
    }
    // Without the driver every card comes back empty, whatever its scripted sensors say. Otherwise
    // adapter_index is the position in sensors, so each card needs an entry there; at() throws if
    // one is missing.
    std::optional<GpuSensors> card_sensors(const GpuCard& card) override {
        if (!driver) return std::nullopt;
        return sensors.at(static_cast<std::size_t>(card.adapter_index));
    }
    std::optional<CpuSample> cpu_sample() override { return cpu; }
    // The expectations run on each slow sample: the interval is 5 s even for the first one, and
    // the full card list arrives, including the fourth card that has no history series.
    SystemSample recorder_sample(const std::vector<GpuCard>& cards, double interval_s) override {
        ++system_samples;
        EXPECT_EQ(interval_s, 5.0);
        EXPECT_EQ(cards.size(), sensors.size());
        return system;
    }
    double monotonic_s() override { return now_s; }
    // Wall time stands still while now_s advances, so no tick crosses into another day.
    LocalTime local_time() override { return {2026, 12, 14, 12, 0, 0}; }
    Status save(const ElectricityCounters& counters) override {
        saved.push_back(counters);
        return {};
    }
    void log(std::string_view) override {}

    std::optional<std::int64_t> settings_time = 1;
    SettingsStore settings;
    int settings_reads = 0;
    bool driver = true;
    std::vector<GpuSensors> sensors;
    std::optional<CpuSample> cpu;
    SystemSample system;
    int system_samples = 0;
    double now_s = 100;
    std::vector<ElectricityCounters> saved;
};

// The edge temperature follows the hotspot at 15 degrees less, which lets one argument give two
// distinguishable values: hotspot 60 gives edge 45.
GpuSensors card_reading(int hotspot, int power) {
    GpuSensors sensors;
    sensors.temp_hotspot = hotspot;
    sensors.temp_edge = hotspot - 15;
    sensors.gfx_clock = 2450;
    sensors.power = power;
    sensors.gfx_activity = 12;
    return sensors;
}

class RecorderTick : public ::testing::Test {
protected:
    void SetUp() override {
        init_history_header(block_.data(), 9);
        // The history writes straight into the fixture's own vector, so block_ must keep its size
        // and outlive the ticks.
        state_.history.block = block_.data();
        // Four cards: the fourth has no series but its power still counts.
        for (int n = 0; n < 4; ++n) {
            GpuCard card;
            card.adapter_index = n;
            state_.cards.push_back(card);
            sources_.sensors.push_back(card_reading(60 + n, 100));
        }
        // The second card stays present but lacks these two readings, which separates a missing
        // sensor from a missing card. It also leaves three cards with power, 300 W in total.
        sources_.sensors[1].temp_hotspot.reset();
        sources_.sensors[1].power.reset();
        CpuSample cpu;
        cpu.total_load_pct = 25;
        cpu.package_power_w = 50;
        // The middle processor's clock is unknown and its 9999 must not count: the mean of 3000
        // and 4000 MHz gives the 3.5 expected for "CPU Takt".
        cpu.processors = {{.clock_known = true, .clock_mhz = 3000},
                          {.clock_known = false, .clock_mhz = 9999},
                          {.clock_known = true, .clock_mhz = 4000}};
        sources_.cpu = cpu;
        // Eleven drives, C to M, are more than the eight the history names, yet all count in the
        // total: 11 × 1.5 = 16.5.
        for (char letter = 'C'; letter < 'C' + 11; ++letter) sources_.system.drives.push_back({letter, 1.5});
        // Card 2 is listed before card 1 on purpose: values must be placed by card_number, which
        // counts from 1, and not by position.
        sources_.system.gpu_memory = {{.dedicated_used_gb = 7.5, .card_number = 2, .matched = true},
                                      {.dedicated_used_gb = 3.0, .card_number = 1, .matched = true}};
    }

    HistoryValues newest() {
        HistoryCopy copy;
        EXPECT_TRUE(copy_new_history(block_.data(), copy));
        return copy.samples[copy.samples.size() - 1];
    }
    // The series name must be a known one, because the looked-up index is dereferenced without a
    // check.
    float value(const HistoryValues& values, const char* series) { return values[*history_series_index(series)]; }
    // The clock moves after each tick, so the first tick runs at the starting time and n ticks
    // span n - 1 seconds.
    void tick(int times = 1) {
        for (int i = 0; i < times; ++i) {
            recorder_tick(state_, sources_, shell_);
            sources_.now_s += 1;
        }
    }

    std::vector<std::uint32_t> block_ = std::vector<std::uint32_t>(kHistoryBlockWords, 0);
    TrayState state_;
    ScriptedSources sources_;
    testing::RecordingShell shell_;
};

TEST_F(RecorderTick, FillsTheSlotFromCardsCpuAndTheRecorderSample) {
    tick();
    const HistoryValues values = newest();
    const std::vector<std::pair<const char*, float>> expected = {
        {"GPU1 Hotspot", 60}, {"GPU1 Temp", 45},  {"GPU1 Takt", 2450},     {"GPU1 Leistung", 100},
        {"GPU1 Last", 12},    {"GPU1 VRAM", 3.0}, {"GPU2 VRAM", 7.5},      {"GPU3 Hotspot", 62},
        {"CPU Last", 25},     {"CPU Takt", 3.5},  {"SSD Schreiben", 16.5}, {"Platte8 Schreiben", 1.5}};
    for (const auto& [series, number] : expected) EXPECT_EQ(value(values, series), number) << series;
    // A missing reading is stored as NaN, not 0, so a gap can't pass for a real value.
    for (const char* missing : {"GPU2 Hotspot", "GPU2 Leistung", "GPU3 VRAM"}) {
        EXPECT_TRUE(std::isnan(value(values, missing))) << missing;
    }
    EXPECT_EQ(read_history_header(block_.data()).drives, "CDEFGHIJ");
    EXPECT_EQ(state_.history.cpu_sample->total_load_pct, 25);
}

TEST_F(RecorderTick, TakesTheSlowSampleEveryFiveSecondsAndRepeatsIt) {
    tick(11);
    EXPECT_EQ(sources_.system_samples, 3);  // at 0, 5 and 10 s
    EXPECT_EQ(read_history_header(block_.data()).written, 11u);
    EXPECT_EQ(value(newest(), "SSD Schreiben"), 16.5f);
}

TEST_F(RecorderTick, ReadsTheSettingsOnlyWhenTheFileChanged) {
    tick(3);
    EXPECT_EQ(sources_.settings_reads, 1);
    sources_.settings_time = 2;
    tick(2);
    EXPECT_EQ(sources_.settings_reads, 2);
    // Going from a time to no time counts as a change too, hence one more read.
    sources_.settings_time.reset();  // file gone
    tick();
    EXPECT_EQ(sources_.settings_reads, 3);
}

TEST_F(RecorderTick, WithoutDriverOnlyTheCpuCountsAndTheCardSeriesStayEmpty) {
    sources_.driver = false;
    tick(2);
    const HistoryValues values = newest();
    EXPECT_TRUE(std::isnan(value(values, "GPU1 Hotspot")));
    EXPECT_EQ(value(values, "CPU Last"), 25);
    // Two ticks enclose one second, so the 50 W of the CPU give 50 Ws; dividing by 3,600,000 turns
    // that into kWh.
    EXPECT_NEAR(state_.electricity.counters.heute_kwh, 50.0 / 3'600'000, 1e-15);
}

TEST_F(RecorderTick, IntegratesCardsAndCpuAndSavesOnTheFirstTickWithADay) {
    tick(2);
    // 3 × 100 W of the cards with a power reading + 50 W of the CPU, one second.
    EXPECT_NEAR(state_.electricity.counters.heute_kwh, 350.0 / 3'600'000, 1e-15);
    EXPECT_TRUE(sources_.saved.empty());  // no day at the first tick; the next save is a minute later
    state_.electricity.counters.tag = "2026-12-14";
    save_electricity_on_exit(state_, sources_);
    ASSERT_EQ(sources_.saved.size(), 1u);
    EXPECT_EQ(sources_.saved[0].zeit, "2026-12-14 12:00:00");
}

TEST_F(RecorderTick, WithoutBlockTheTrayRunsOn) {
    state_.history.block = nullptr;
    tick(2);
    // The fixture's block still exists but is no longer attached, so its write count stays 0 while
    // the electricity keeps adding up.
    EXPECT_EQ(read_history_header(block_.data()).written, 0u);
    EXPECT_GT(state_.electricity.counters.heute_kwh, 0);
}

TEST_F(RecorderTick, HotspotAlarmsWithThresholdsFromTheSettings) {
    using ::testing::ElementsAre;
    sources_.settings.set("ALARM_GPU_GELB", "80");
    sources_.settings.set("ALARM_GPU_ROT", "90");
    tick();
    EXPECT_TRUE(shell_.take().empty());  // new sensors that start green say nothing
    EXPECT_EQ(state_.traffic_light, 0);

    // Two cards change in the same second: one balloon, two lines.
    sources_.sensors[0].temp_hotspot = 85;
    sources_.sensors[2].temp_hotspot = 95;
    tick();
    const std::string yellow = "Temperatur GPU 1 Hotspot: GRÜN → GELB bei 85 °C (Schwelle 80 °C)";
    const std::string red = "Temperatur GPU 3 Hotspot: GRÜN → ROT bei 95 °C (Schwelle 90 °C)";
    EXPECT_THAT(shell_.take(), ElementsAre("Tray: " + yellow, "Tray: " + red));
    EXPECT_THAT(shell_.balloons, ElementsAre(yellow + "\n" + red));
    EXPECT_THAT(shell_.balloon_heads,
                ElementsAre(testing::BalloonHead{"Taktwerk – Temperatur ROT", BalloonIcon::Warning}));
    // The light shows the worst sensor: GPU 1 is yellow (1), GPU 3 red (2), so 2.
    EXPECT_EQ(state_.traffic_light, 2);

    // A changed settings file is read at the next second.
    sources_.settings.set("ALARM_GPU_ROT", "100");
    // The new time is what triggers the read; the changed threshold alone would go unnoticed. With
    // red now at 100, 96 °C falls back to yellow, and the message quotes the yellow threshold of
    // 80.
    sources_.settings_time = 2;
    sources_.sensors[2].temp_hotspot = 96;
    tick();
    EXPECT_THAT(shell_.take(), ElementsAre("Tray: Temperatur GPU 3 Hotspot: ROT → GELB bei 96 °C (Schwelle 80 °C)"));
    EXPECT_EQ(state_.traffic_light, 1);
}

TEST_F(RecorderTick, ASensorWithoutReadingsLeavesTheTrafficLightAfterThirtySeconds) {
    sources_.sensors[0].temp_hotspot = 100;
    tick();
    ASSERT_EQ(state_.traffic_light, 1);
    shell_.clear();
    sources_.driver = false;
    // The last reading was taken on the first tick. These 29 ticks reach 29 s after it and change
    // nothing; the next one makes it 30 s.
    tick(29);
    EXPECT_TRUE(shell_.lines.empty());
    EXPECT_EQ(state_.traffic_light, 1);
    tick();
    // GPU 2 never had a hotspot reading, so there is nothing to remove for it. GPU 4 is listed
    // although it has no history series.
    EXPECT_THAT(shell_.lines,
                ::testing::ElementsAre("Tray: Temperatur GPU 1 Hotspot: kein Messwert mehr – aus der Ampel genommen",
                                       "Tray: Temperatur GPU 3 Hotspot: kein Messwert mehr – aus der Ampel genommen",
                                       "Tray: Temperatur GPU 4 Hotspot: kein Messwert mehr – aus der Ampel genommen"));
    EXPECT_TRUE(shell_.balloons.empty());
    // With no sensor left the light is empty rather than 0, which would mean green.
    EXPECT_EQ(state_.traffic_light, std::nullopt);
}

}  // namespace
}  // namespace tw
