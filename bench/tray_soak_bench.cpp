// One week of tray time on a simulated clock: 30-s watch cycles and
// monitoring ticks, 2-s game ticks with a game running 20 minutes of every
// hour, a driver reset every 10 minutes, and the one-second history and
// electricity recorder. The heap after the first hour and after the week must
// not grow: the tray runs for months.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <filesystem>

#include "base/app_paths.h"
#include "base/system.h"
#include "profil/assignment.h"
#include "spiele/game_switch.h"
#include "spiele/games_list.h"
#include "profil/profile_guard.h"
#include "tray/monitoring_tick.h"
#include "tray/recorder_tick.h"
#include "tray/watch_cycle.h"

namespace tw {
namespace {

// Two cards kept in memory; the comparison and the profile files are real.
class MemoryDriver : public TrayDriver {
public:
    // The cards differ only in slot, bus and adapter index. The slots end in 00000010 and
    // 00000011, and the settings keys in BM_TrayWeek repeat them, so both places must change
    // together.
    MemoryDriver() {
        for (int i = 0; i < 2; ++i) {
            GpuCard card;
            card.name = "AMD Radeon RX 7900 XTX";
            card.subsys = "0E3A1DA2";
            card.dev = "744C";
            card.rev = "C8";
            card.slot = "6&2D6C6E6&0&0000001" + std::to_string(i);
            card.bus = 3 + i;
            card.adapter_index = i;
            card.od_version = 8;
            cards_.push_back(card);
        }
        factory_.limits.entries.assign(48, TuningLimit{1, 0, 5000, 100});
        factory_.values.values.assign(48, 100);
        // One tuning per card, indexed by adapter_index, each starting as a copy of the factory
        // state.
        current_ = {factory_, factory_};
    }
    Result<std::vector<GpuCard>> reconnect() override { return cards_; }
    void disconnect() override {}
    bool connected() const override { return true; }
    Result<std::vector<GpuCard>> list_cards() override { return cards_; }
    // Reads the profile from disk on every call, so file access and parsing are part of the soak.
    // A file that cannot be read comes back as an error.
    Result<ProfileComparison> compare(const GpuCard& card, const std::string& file) override {
        auto profile = read_profile(profile_path(file));
        if (!profile) return fail(profile.error());
        return compare_profile(*profile, current_[card.adapter_index], card, file);
    }
    // Writes the profile's values into the card's current tuning, so the next compare sees them as
    // set. If the comparison fails, nothing is changed.
    ApplyReport apply(const GpuCard& card, const std::string& file) override {
        auto comparison = compare(card, file);
        if (!comparison) return {false, comparison.error()};
        for (const ComparisonRow& row : comparison->rows) {
            if (row.settable) current_[card.adapter_index].values.values[row.od8_index] = row.profile_value;
        }
        return {true, file + " geladen"};
    }
    FactoryState factory_state(const GpuCard&) override { return FactoryState::Unknown; }
    // Puts both cards back to factory values, which undoes every earlier apply.
    void restart() { current_ = {factory_, factory_}; }

private:
    std::vector<GpuCard> cards_;
    CardTuning factory_;
    std::vector<CardTuning> current_;
};

// Writers come and go, the graphics memory fills while the game runs, and a
// SMART list arrives now and then: every history of the verdict is exercised.
class SoakSampler : public MonitorSampler {
public:
    std::size_t gpu_memory_adapters() const override { return 2; }
    SystemSample sample(double) override {
        ++tick_;
        SystemSample sample;
        sample.first = tick_ == 1;
        // At one sample per 30-s monitoring tick, 120 samples are an hour and 40 to 79 cover 1200
        // to 2399 s, the same 20 minutes in which BM_TrayWeek runs the game.
        const bool game = tick_ % 120 >= 40 && tick_ % 120 < 80;
        for (int n = 0; n < 2; ++n) {
            sample.gpu_memory.push_back({.label = "GPU " + std::to_string(n + 1),
                                         .dedicated_used_gb = game ? 15.9 : 6.0,
                                         .shared_used_gb = game ? 2.5 : 0.8,
                                         .dedicated_total_gb = 16});
        }
        sample.page_output_per_s = game ? 40.0 : 0.0;
        // A cycle of 90 against the game's 120: the busy drive meets both a running and a stopped
        // game, and the pattern repeats after 360 samples.
        sample.drives = {{'C', tick_ % 90 < 60 ? 25.0 : 2.0}};
        // The second writer changes its name with every sample and returns after 50, so names keep
        // appearing and disappearing without growing in number.
        sample.process_writes = {{"steam", 12.0}, {"setup" + std::to_string(tick_ % 50), 3.0}};
        return sample;
    }

private:
    long tick_ = 0;
};

// Counts log lines instead of storing them; kept lines would show up as heap growth.
struct CountingShell : TrayShell {
    std::size_t lines = 0;
    std::size_t game_starts = 0;  // proves the game ticks switched at all
    void log(std::string_view line) override {
        ++lines;
        // Depends on the wording of the log line: if that ending changes, the counter stays at 0.
        if (line.ends_with(": gestartet")) ++game_starts;
    }
    void balloon(std::string_view, std::string_view, BalloonIcon) override {}
    void refresh_icon() override {}
    void start_delayed_cycle(unsigned) override {}
    void trim_working_set() override {}
    NetTime now() override { return {}; }
    // Each call builds a new sampler, whose tick count starts again at 0, but passes on the same
    // SMART result, into which BM_TrayWeek stores its readings.
    MonitoringSources monitoring_sources(const std::vector<GpuCard>&) override {
        return {std::make_unique<SoakSampler>(), smart};
    }
    std::shared_ptr<SharedSmartResult> smart = std::make_shared<SharedSmartResult>();
};

// The week's profiles never crash the driver: nothing is held back.
struct TrustingGuard : ProfileGuard {
    std::optional<std::string> held_back(const GpuCard&, const std::string&) override { return std::nullopt; }
    std::optional<std::string> loaded(const GpuCard&, const std::string&, const Result<ProfileComparison>&) override {
        return std::nullopt;
    }
};

SmartInfo soak_drive(double celsius) {
    SmartInfo drive;
    drive.kind = SmartKind::WithTemperature;
    drive.model = "Evo";
    drive.temperature_c = celsius;
    drive.percent_used = 85;
    return drive;
}

constexpr const char* kGamePath = "C:\\Spiele\\Rennen\\Rennen.exe";

struct SoakProcesses : ProcessList {
    bool game_running = false;
    // Ignores the set passed in: the answer is either the one game or nothing.
    std::vector<RunningProcess> running(const std::set<std::string>&) override {
        if (!game_running) return {};
        return {{exe_name_of(kGamePath), std::string(kGamePath)}};
    }
};

// The recorder's readings on the simulated clock; the settings file and
// "strom.json" are real files.
class SoakRecorder : public RecorderSources {
public:
    std::optional<std::int64_t> settings_modified_time() override {
        return file_modified_time(app_paths::settings_file());
    }
    SettingsStore read_settings() override { return load_settings(); }
    std::optional<GpuSensors> card_sensors(const GpuCard&) override {
        GpuSensors sensors;
        sensors.temp_hotspot = 75;
        sensors.power = 280;
        sensors.gfx_clock = 2500;
        return sensors;
    }
    std::optional<CpuSample> cpu_sample() override {
        CpuSample sample;
        sample.total_load_pct = 30;
        sample.package_power_w = 65;
        sample.processors.assign(16, ProcessorLoad{.clock_known = true, .clock_mhz = 4500});
        return sample;
    }
    SystemSample recorder_sample(const std::vector<GpuCard>&, double) override {
        SystemSample sample;
        sample.drives = {{'C', 3.5}, {'D', 0.5}};
        return sample;
    }
    double monotonic_s() override { return now_s; }
    LocalTime local_time() override {
        // Example: second 90061 is one day, one hour, one minute and one second, so it gives day
        // 15 at 01:01:01. The week ends on day 21, so the day needs no carry into the next month.
        const long second = static_cast<long>(now_s);
        return {2026, 12, 14 + static_cast<int>(second / 86400), static_cast<int>(second / 3600 % 24),
                static_cast<int>(second / 60 % 60), static_cast<int>(second % 60)};
    }
    Status save(const ElectricityCounters& counters) override { return save_counters(counters); }
    void log(std::string_view) override {}
    // Set by BM_TrayWeek before each recorder tick. Both clocks above read it, so they cannot
    // drift apart.
    double now_s = 0;
};

std::string profile_text(int max_clock) {
    return "<GPU DevID=\"744C\" RevID=\"C8\"><FEATURE ID=\"26\" Enabled=\"true\">"
           "<STATE ID=\"3\" Value=\"500\"/><STATE ID=\"4\" Value=\"" +
           std::to_string(max_clock) +
           "\"/></FEATURE>"
           "<FEATURE ID=\"3\"><STATE ID=\"0\" Value=\"5\"/></FEATURE></GPU>";
}

// Counts allocated bytes rather than process size, which can stay large after memory has been
// freed.
std::size_t heap_in_use() { return mallinfo2().uordblks; }

void BM_TrayWeek(benchmark::State& state) {
    const auto root = std::filesystem::temp_directory_path() / "taktwerk-soak";
    std::filesystem::create_directories(root);
    // Set before the first path is asked for, so that the files written below belong to the
    // temporary root.
    setenv("TAKTWERK_INSTALL_WURZEL", root.c_str(), 1);
    (void)create_folders(app_paths::profile_folder());
    (void)write_file_atomic(profile_path("p.xml"), profile_text(2600));
    (void)write_file_atomic(profile_path("spiel.xml"), profile_text(2700));
    GameEntry game;
    game.name = "Rennen";
    game.path = kGamePath;
    // Only entry 0 names a game profile; entry 1 stays unset. Its maximum of 2700 differs from the
    // 2600 in p.xml, so a switch really changes values.
    game.gpu[0] = "spiel.xml";
    (void)save_games({{game}, true});
    SettingsStore settings;
    settings.set("SUBSYS_0E3A1DA2|6&2D6C6E6&0&00000010", "p.xml");
    settings.set("SUBSYS_0E3A1DA2|6&2D6C6E6&0&00000011", "p.xml");
    (void)save_settings(settings);

    constexpr long kWeekSeconds = 7L * 24 * 3600;
    for (auto _ : state) {
        MemoryDriver driver;
        CountingShell shell;
        TrustingGuard guard;
        TrayState tray;
        GameContext games{tray.games, tray.cards, tray.written, driver, guard, shell, 4242};
        SoakProcesses processes;
        SoakRecorder recorder;
        std::vector<std::uint32_t> block(kHistoryBlockWords, 0);
        init_history_header(block.data(), 1);
        tray.history.block = block.data();
        watch_cycle(tray, driver, shell, {"Start", true, true});
        std::size_t after_hour = 0;
        for (long second = 2; second <= kWeekSeconds; second += 2) {
            // The outer loop moves in steps of two seconds for the game tick; this one fills in
            // the odd second, so each second from 1 to 604800 gets exactly one recorder tick.
            for (long tick : {second - 1, second}) {
                recorder.now_s = static_cast<double>(tick);
                recorder_tick(tray, recorder, shell);
            }
            // True from 1200 up to but not including 2400 s of each hour, so the game starts 168
            // times in the week.
            processes.game_running = second % 3600 >= 1200 && second % 3600 < 2400;
            games_tick(games, processes, static_cast<double>(second));
            // Comes before the watch cycle on purpose of order: 600 is a multiple of 30, so the
            // cycle in the same round already meets the factory values. At 1200 s of an hour the
            // reset also follows directly on the game's start.
            if (second % 600 == 0) driver.restart();
            if (second % 30 == 0) {
                watch_cycle(tray, driver, shell, {"Takt", false, false});
                // The inner loop has left now_s at this second, so both times passed here agree.
                monitoring_tick(tray, shell, static_cast<double>(second), recorder.local_time());
            }
            // Alternates between two temperatures: 60 at 900 s, 75 at 1800 s, 60 at 2700 s.
            if (second % 900 == 0) shell.smart->store({soak_drive(second % 1800 == 0 ? 75 : 60)});
            // By now one full game run and several resets are over, so first-time allocations are
            // not counted as growth. The second must be even, or the loop would step over it and
            // the baseline would stay 0.
            if (second == 3600) after_hour = heap_in_use();
        }
        // Taken while the tray, shell and driver still exist, so what they hold on to is included.
        const std::size_t after_week = heap_in_use();
        state.counters["heap_after_hour_KiB"] = static_cast<double>(after_hour) / 1024;
        state.counters["heap_after_week_KiB"] = static_cast<double>(after_week) / 1024;
        // Converted before subtracting: the sizes are unsigned, and a heap that shrank would
        // otherwise wrap to a huge number.
        state.counters["growth_KiB"] = (static_cast<double>(after_week) - static_cast<double>(after_hour)) / 1024;
        state.counters["log_lines"] = static_cast<double>(shell.lines);
        state.counters["game_starts"] = static_cast<double>(shell.game_starts);
        state.counters["samples_written"] = read_history_header(block.data()).written;
        state.counters["kwh_month"] = tray.electricity.counters.monat_kwh;
        // -1 stands for no monitor or no level yet.
        state.counters["verdict_level"] = tray.monitor && tray.monitor->level ? *tray.monitor->level : -1;
    }
    std::filesystem::remove_all(root);
}
// One iteration is the whole week; without the fixed count the library would choose the number of
// repeats itself.
BENCHMARK(BM_TrayWeek)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tw
