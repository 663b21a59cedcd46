// The history recorder's second: the tray fills one slot and integrates the
// power every second for months; the window copies once a second.
#include <benchmark/benchmark.h>

#include <vector>

#include "strom/electricity.h"
#include "tray/recorder_tick.h"
#include "verlauf/history_values.h"

namespace tw {
namespace {

// Measures the recorder's one-second tick and the copying of the history block, all in memory.
// busy_machine builds one Reading, which MemorySources hands out unchanged while its clock moves
// on, and QuietShell drops all output, so that recorder_tick is what gets timed. The copy
// benchmarks use neither: full_block prepares 5000 slots, which are copied whole into an empty
// HistoryCopy or followed one new slot at a time.
struct Reading {
    std::vector<GpuSensors> cards;
    CpuSample cpu;
    SystemSample system;
};

Reading busy_machine() {
    Reading reading;
    for (int n = 0; n < 3; ++n) {
        GpuSensors sensors;
        sensors.temp_hotspot = 80 + n;
        sensors.temp_edge = 65;
        sensors.gfx_clock = 2500;
        sensors.power = 300;
        sensors.gfx_activity = 97;
        reading.cards.push_back(sensors);
    }
    reading.cpu.total_load_pct = 40;
    reading.cpu.package_power_w = 90;
    reading.cpu.processors.assign(32, ProcessorLoad{.clock_known = true, .clock_mhz = 4800});
    // Eight drives, C to J.
    for (char letter = 'C'; letter < 'C' + 8; ++letter)
        reading.system.drives.push_back({letter, 12.5});
    // These numbers run from 1 to 3, while the adapter_index used by card_sensors runs from 0 to
    // 2.
    for (std::uint64_t n = 1; n <= 3; ++n)
        reading.system.gpu_memory.push_back({.dedicated_used_gb = 11.0, .card_number = n});
    return reading;
}

// The recorder tick itself over readings kept in memory: 29 values into the
// slot, the hotspot alarms, the power sum and one integration step.
class MemorySources : public RecorderSources {
public:
    explicit MemorySources(Reading reading) : reading_(std::move(reading)) {}
    std::optional<std::int64_t> settings_modified_time() override { return 1; }
    SettingsStore read_settings() override { return {}; }
    // adapter_index goes straight into the vector without a range check, so the cards set up in
    // BM_RecorderTickCore must not outnumber those from busy_machine.
    std::optional<GpuSensors> card_sensors(const GpuCard& card) override {
        return reading_.cards[static_cast<std::size_t>(card.adapter_index)];
    }
    std::optional<CpuSample> cpu_sample() override { return reading_.cpu; }
    SystemSample recorder_sample(const std::vector<GpuCard>&, double) override { return reading_.system; }
    // Each call moves the clock on by one second: 1, 2, 3 and so on. The pace therefore depends on
    // how often it is asked, not on real time.
    double monotonic_s() override { return now_s += 1; }
    // Stays at noon of one day, so no change of day or month falls into the timed loop.
    LocalTime local_time() override { return {2026, 12, 14, 12, 0, 0}; }
    Status save(const ElectricityCounters&) override { return {}; }
    void log(std::string_view) override {}

private:
    Reading reading_;
    double now_s = 0;
};

struct QuietShell : TrayShell {
    void log(std::string_view) override {}
    void balloon(std::string_view, std::string_view, BalloonIcon) override {}
    void refresh_icon() override {}
    void start_delayed_cycle(unsigned) override {}
    void trim_working_set() override {}
    NetTime now() override { return {}; }
};

void BM_RecorderTickCore(benchmark::State& state) {
    std::vector<std::uint32_t> block(kHistoryBlockWords, 0);
    init_history_header(block.data(), 1);
    MemorySources sources(busy_machine());
    QuietShell shell;
    TrayState tray;
    // A plain pointer into the vector, which must outlive the loop and not be resized.
    tray.history.block = block.data();
    for (int n = 0; n < 3; ++n) {
        GpuCard card;
        card.adapter_index = n;
        tray.cards.push_back(card);
    }
    for (auto _ : state) recorder_tick(tray, sources, shell);
    benchmark::DoNotOptimize(tray.electricity.counters.heute_kwh);
}
BENCHMARK(BM_RecorderTickCore);

std::vector<std::uint32_t> full_block(std::uint32_t samples) {
    std::vector<std::uint32_t> block(kHistoryBlockWords, 0);
    init_history_header(block.data(), 1);
    HistoryValues values = empty_history_values();
    // Slot s holds the number s in every value. 5000 seconds is more than the 3600 of an hour.
    for (std::uint32_t s = 0; s < samples; ++s) {
        values.fill(static_cast<float>(s));
        write_history_slot(block.data(), values);
    }
    return block;
}

void BM_HistoryFullCopy(benchmark::State& state) {
    const std::vector<std::uint32_t> block = full_block(5000);
    for (auto _ : state) {
        HistoryCopy copy;  // a new writer or a window behind by more than an hour
        benchmark::DoNotOptimize(copy_new_history(block.data(), copy));
        benchmark::DoNotOptimize(copy.samples.size());
    }
}
BENCHMARK(BM_HistoryFullCopy)->Unit(benchmark::kMicrosecond);

// Timed together with the writer's slot, so an upper bound for the copy alone.
void BM_HistoryCopyOneSecond(benchmark::State& state) {
    std::vector<std::uint32_t> block = full_block(5000);
    HistoryCopy copy;
    // Brings the copy up to date before timing starts, so each round has just the one newly
    // written slot to fetch.
    copy_new_history(block.data(), copy);
    HistoryValues values = empty_history_values();
    for (auto _ : state) {
        write_history_slot(block.data(), values);
        benchmark::DoNotOptimize(copy_new_history(block.data(), copy));
    }
    // An hour has 3600 one-second samples; one fewer is accepted, anything below marks the
    // benchmark as failed.
    if (copy.samples.size() < 3599)
        state.SkipWithError("the copy lost samples");
}
BENCHMARK(BM_HistoryCopyOneSecond);

}  // namespace
}  // namespace tw
