// The overview as every paint lays it out: three cards, the processor and
// eight drives with every details area open, 30 charts of a full hour; and
// the reduction of one hour of one series to plot columns.
#include <benchmark/benchmark.h>

#include "gui/history_charts.h"
#include "gui/page_frame.h"
#include "gui/picture_options.h"
#include "malen/recording_painter.h"

namespace tw {
namespace {

WindowState expanded_mock() {
    PictureOptions options;
    options.width = 1200;
    options.height = 820;
    options.all_details = true;
    WindowState state = mock_window_state(options);
    // 18 card, 3 processor and 9 disk charts, every one with a full hour.
    HistoryCopy full = state.readings.history;
    full.samples.clear();
    for (std::size_t j = 0; j < state.readings.history.samples.size(); ++j) {
        HistoryValues& values = full.samples.append();
        values = state.readings.history.samples[j];
        for (std::size_t d = 1; d <= kHistoryDrives; ++d) {
            set_history_value(values, drive_series(d), static_cast<double>((j * d) % 97));
        }
    }
    full.drives = "CDEFGHIJ";
    state.readings.history = std::move(full);
    return state;
}

// Height 820: three columns, the charts below the window are skipped.
// Height 100000: the whole page in view (one column, wider charts), so all
// 30 charts are reduced and stroked.
void BM_OverviewLayoutAllDetails(benchmark::State& state) {
    WindowState window = expanded_mock();
    RecordingPainter painter;
    const auto height = static_cast<float>(state.range(0));
    std::size_t ops = 0;
    for (auto _ : state) {
        painter.clear();
        paint_page(painter, window, 1200, height);
        ops = painter.ops().size();
        benchmark::DoNotOptimize(window.pointer.hits.data());
    }
    state.counters["Zeichenbefehle"] = static_cast<double>(ops);
}
BENCHMARK(BM_OverviewLayoutAllDetails)->Arg(820)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_ChartReductionOneHour(benchmark::State& state) {
    const WindowState window = expanded_mock();
    for (auto _ : state) {
        auto columns = reduce_columns(window.readings.history.samples, kCpuLoadSeries, 300);
        benchmark::DoNotOptimize(columns.data());
    }
}
BENCHMARK(BM_ChartReductionOneHour)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tw
