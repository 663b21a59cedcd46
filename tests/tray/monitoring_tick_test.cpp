// Timer 3 over scripted samples and SMART lists: the verdict in the tooltip
// and "ueberwachung.log", the red balloon at most every 30 minutes, and the
// SSD temperature alarms.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "base/app_paths.h"
#include "base/system.h"
#include "support/test_folder.h"
#include "support/tray_fakes.h"
#include "tray/monitoring_tick.h"

namespace tw {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs monitoring_tick on scripted readings and checks what reaches the tray state, the tooltip,
// the verdict log and the recording shell. A test sets memory use through the sampler or stores a
// SMART list, then calls tick(), which also moves the monotonic clock on by 30 s. The first sample
// only starts the measurement, so a verdict needs a second tick. Sampler, SMART list and shell are
// shared between fixture and tray state, so changes made between ticks show up in the next one.
struct ScriptedSampler : MonitorSampler {
    std::size_t gpu_memory_adapters() const override { return 1; }
    SystemSample sample(double seconds) override {
        EXPECT_EQ(seconds, 30.0);
        SystemSample s;
        // The post-increment makes this true for the first call only, when the counter is still 0.
        s.first = samples_taken++ == 0;
        s.gpu_memory = {
            {.label = "GPU 1", .dedicated_used_gb = used_gb, .shared_used_gb = shared_gb, .dedicated_total_gb = 8}};
        return s;
    }
    double used_gb = 4;
    double shared_gb = 1;
    int samples_taken = 0;
};

SmartInfo ssd(double celsius, std::uint8_t percent_used = 10) {
    SmartInfo drive;
    drive.kind = SmartKind::WithTemperature;
    drive.model = "Evo";
    drive.temperature_c = celsius;
    drive.percent_used = percent_used;
    return drive;
}

class MonitoringTickTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto sampler = std::make_unique<ScriptedSampler>();
        // Keep the raw pointer before the move below; the monitor then owns the sampler, so
        // sampler_ dangles once state_.monitor is reset.
        sampler_ = sampler.get();
        state_.monitor.emplace(MonitoringSources{std::move(sampler), smart_}, 1);
    }
    void tick() {
        // The local time stays fixed while now_s_ advances, which gives log lines the same stamp
        // on every tick.
        monitoring_tick(state_, shell_, now_s_, {2026, 12, 14, 20, 0, 0});
        now_s_ += 30;
    }
    std::string verdict_log() { return read_file(app_paths::data_file("ueberwachung.log")).value_or(""); }

    testing::TestFolder root_;
    // Declared after root_, whose path it needs; destruction in reverse order restores the
    // variable before the folder is removed.
    testing::ScopedEnvironment env_{"TAKTWERK_INSTALL_WURZEL", root_.path()};
    std::shared_ptr<SharedSmartResult> smart_ = std::make_shared<SharedSmartResult>();
    ScriptedSampler* sampler_ = nullptr;
    TrayState state_;
    testing::RecordingShell shell_;
    double now_s_ = 1000;
};

TEST_F(MonitoringTickTest, VerdictInTooltipLogAndOneRedBalloonPerHalfHour) {
    tick();  // the first sample judges nothing
    EXPECT_EQ(tray_tooltip(state_), "Taktwerk – Lücke wird gemessen · keine Profile zugeordnet");
    EXPECT_EQ(state_.monitor->line, "noch keine Messung");
    EXPECT_EQ(shell_.icon_refreshes, 1);
    tick();
    EXPECT_EQ(tray_tooltip(state_), "Taktwerk – Lücke GRÜN · keine Profile zugeordnet");
    EXPECT_EQ(verdict_log(), "2026-12-14 20:00:00  GRÜN keine Auffälligkeit\n");
    tick();  // unchanged: no line
    EXPECT_EQ(verdict_log(), "2026-12-14 20:00:00  GRÜN keine Auffälligkeit\n");

    sampler_->used_gb = 7.9;
    sampler_->shared_gb = 1.6;
    tick();
    // 1.6 GB shared minus the 1.0 GB seen while green gives +0.6, with 7.9 of 8 GB dedicated
    // memory in use.
    EXPECT_EQ(state_.monitor->line, "ROT: GPU 1 lagert aus (VRAM voll, geteilt +0.6 GB)");
    EXPECT_THAT(shell_.balloons, ElementsAre("GPU 1 lagert aus (VRAM voll, geteilt +0.6 GB)"));
    EXPECT_THAT(shell_.balloon_heads, ElementsAre(testing::BalloonHead{"Taktwerk – Lücke ROT", BalloonIcon::Info}));

    // Green and red again within 30 minutes: logged, but no second balloon.
    sampler_->used_gb = 4;
    tick();
    sampler_->used_gb = 7.9;
    sampler_->shared_gb = 1.8;
    tick();
    EXPECT_EQ(shell_.balloons.size(), 1u);
    // +0.8 is 1.8 minus 1.0: the green tick in between, with shared memory still at 1.6, has not
    // raised the reference.
    EXPECT_NE(verdict_log().find("ROT GPU 1 lagert aus (VRAM voll, geteilt +0.8 GB)\n"), std::string::npos);
    sampler_->used_gb = 4;
    tick();
    // The first balloon came at 1090 s; this jump puts the next red tick at 3010 s, 1920 s later
    // and so past the 1800 s limit.
    now_s_ += 1800;
    sampler_->used_gb = 7.9;
    tick();
    EXPECT_EQ(shell_.balloons.size(), 2u);
}

TEST_F(MonitoringTickTest, SmartWearJoinsTheVerdictAndHotDrivesRaiseAndLeaveTheTrafficLight) {
    smart_->store({ssd(72, 91)});
    tick();
    EXPECT_THAT(shell_.lines, IsEmpty());  // the list is taken with the first verdict
    tick();
    EXPECT_EQ(state_.monitor->line, "GELB: SSD-Verschleiß Evo: 91 % verbraucht (GELB); keine Auffälligkeit");
    // take() empties the recorded lines, so the checks after it see only what later ticks log.
    EXPECT_THAT(shell_.take(), ElementsAre("Tray: Temperatur SSD 0 Evo: GRÜN → GELB bei 72 °C (Schwelle 70 °C)"));
    EXPECT_EQ(state_.traffic_light, 1);
    EXPECT_THAT(shell_.balloon_heads, ElementsAre(testing::BalloonHead{"Taktwerk – Temperatur", BalloonIcon::Info}));

    // One tick without a reading changes nothing; the second removes the sensor and, as it was the
    // only one, clears the light.
    smart_->store({});  // the drive is gone: two ticks later it leaves the traffic light
    tick();
    EXPECT_THAT(shell_.take(), IsEmpty());
    tick();
    EXPECT_THAT(shell_.take(), ElementsAre("Tray: Temperatur SSD 0 Evo: kein Messwert mehr – aus der Ampel genommen"));
    EXPECT_EQ(state_.traffic_light, std::nullopt);
}

TEST_F(MonitoringTickTest, WithoutAStateOnlyTheSsdAlarmsRunAndDropTheirSensors) {
    tick();
    tick();
    smart_->store({ssd(85)});
    tick();
    ASSERT_EQ(state_.traffic_light, 2);
    // smart_ still holds the 85 °C drive, but without a monitor the ticks get no reading from it,
    // so the sensor drops out after two of them.
    state_.monitor.reset();
    tick();
    tick();
    EXPECT_EQ(state_.traffic_light, std::nullopt);
    EXPECT_EQ(tray_tooltip(state_), "Taktwerk – Lücke wird gemessen · keine Profile zugeordnet");
}

TEST(MonitoringBuild, ANewStateTakesNewSourcesForTheStoredCards) {
    struct Sources : testing::RecordingShell {
        MonitoringSources monitoring_sources(const std::vector<GpuCard>& cards) override {
            // Records the number of cards per call, so the final check proves both that sources
            // were requested once and that the stored cards were passed.
            built_for.push_back(cards.size());
            return {std::make_unique<ScriptedSampler>(), nullptr};
        }
        std::vector<std::size_t> built_for;
    } shell;
    TrayState state;
    state.cards = {testing::card_on_bus("A", 1)};
    build_monitoring_state(state, shell);
    EXPECT_EQ(state.monitor->card_count, 1u);
    EXPECT_EQ(state.monitor->history.baseline.size(), 1u);
    EXPECT_THAT(shell.built_for, ElementsAre(1u));
}

}  // namespace
}  // namespace tw
