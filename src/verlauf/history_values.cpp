/*
 * Turns the readings of one tick into the entries of a HistoryValues row. Each add function writes
 * its own series through set_history_value, so a missing reading leaves the entry untouched and
 * the functions can run in any order. The row has to start out from empty_history_values, or
 * entries that get no reading would not be NaN.
 */
#include "verlauf/history_values.h"

#include <algorithm>

namespace tw {
namespace {

std::optional<double> as_double(std::optional<std::int32_t> value) {
    if (!value) return std::nullopt;
    return static_cast<double>(*value);
}

// The entry matched to card n; when no entry is matched to any card, the n-th.
const GpuMemoryUse* memory_of_card(const std::vector<GpuMemoryUse>& memory, std::size_t card_number) {
    // One matched entry switches off the lookup by position: with card numbers 0 and 2, card 1
    // gets null rather than the first entry. With 0 and 0, card 1 takes the first.
    const bool any_matched = std::ranges::any_of(memory, [](const GpuMemoryUse& use) { return use.card_number != 0; });
    if (!any_matched) return card_number <= memory.size() ? &memory[card_number - 1] : nullptr;
    const auto found =
        std::ranges::find_if(memory, [&](const GpuMemoryUse& use) { return use.card_number == card_number; });
    return found == memory.end() ? nullptr : &*found;
}

}  // namespace

void add_card_values(HistoryValues& values, std::size_t card_number, const GpuSensors& sensors) {
    set_history_value(values, gpu_series(card_number, GpuMetric::hotspot), as_double(sensors.temp_hotspot));
    set_history_value(values, gpu_series(card_number, GpuMetric::temp), as_double(sensors.temp_edge));
    set_history_value(values, gpu_series(card_number, GpuMetric::clock), as_double(sensors.gfx_clock));
    set_history_value(values, gpu_series(card_number, GpuMetric::power), as_double(sensors.power));
    set_history_value(values, gpu_series(card_number, GpuMetric::load), as_double(sensors.gfx_activity));
}

void add_cpu_values(HistoryValues& values, const CpuSample& sample) {
    set_history_value(values, kCpuLoadSeries, sample.total_load_pct);
    double clock_sum = 0;
    std::size_t clocks = 0;
    for (const ProcessorLoad& processor : sample.processors) {
        if (!processor.clock_known) continue;
        clock_sum += processor.clock_mhz;
        ++clocks;
    }
    // Clocks of 4000 and 5000 MHz are stored as 4.5 GHz. Without a known clock the series is left
    // alone, which also avoids dividing by zero.
    if (clocks > 0) set_history_value(values, kCpuClockSeries, clock_sum / static_cast<double>(clocks) / 1000.0);
}

void add_recorder_values(HistoryValues& values, const SystemSample& sample, std::size_t card_count) {
    double sum = 0;
    for (const DriveWrite& drive : sample.drives) sum += drive.write_mb_s;
    // The sum covers drives beyond the eighth too, and a sample without drives stores 0, not a
    // gap.
    set_history_value(values, kSsdWriteSeries, sum);
    for (std::size_t j = 1; j <= std::min(kHistoryDrives, sample.drives.size()); ++j) {
        set_history_value(values, drive_series(j), sample.drives[j - 1].write_mb_s);
    }
    for (std::size_t n = 1; n <= card_count; ++n) {
        if (const GpuMemoryUse* use = memory_of_card(sample.gpu_memory, n)) {
            set_history_value(values, gpu_series(n, GpuMetric::vram), use->dedicated_used_gb);
        }
    }
}

std::string history_drive_letters(const SystemSample& sample) {
    std::string letters;
    for (std::size_t j = 0; j < std::min(kHistoryDrives, sample.drives.size()); ++j) letters += sample.drives[j].letter;
    return letters;
}

}  // namespace tw
