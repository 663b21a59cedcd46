// One full layout pass of the window frame, as every paint runs it: header,
// button row, log panel with a full page of lines, scroll bar, hit list.
#include <benchmark/benchmark.h>

#include "gui/page_frame.h"
#include "gui/picture_options.h"
#include "malen/recording_painter.h"

namespace tw {
namespace {

void BM_FrameLayoutPass(benchmark::State& state) {
    PictureOptions options;
    options.width = 1200;
    options.height = 820;
    WindowState window = mock_window_state(options);
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) lines.push_back("GPU 1 · Bus 3 · PCIe x16 (SUBSYS 0E3A1DA2): OK – Zeile " + std::to_string(i));
    set_log_lines(window, lines);
    RecordingPainter painter;
    for (auto _ : state) {
        painter.clear();
        paint_page(painter, window, 1200, 820);
        benchmark::DoNotOptimize(window.pointer.hits.data());
    }
}
BENCHMARK(BM_FrameLayoutPass)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tw
