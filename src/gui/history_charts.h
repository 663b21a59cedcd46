#pragma once
// The one-hour line charts at the end of every details area: the grid of
// small charts, one chart, and the reduction of an hour of one-second points
// to one value per plot column.
#include <optional>
#include <string>
#include <vector>

#include "malen/painter.h"
#include "ueberwachung/temperature_alarm.h"
#include "verlauf/history_ring.h"

namespace tw {

inline constexpr std::string_view kNoDataText = "noch keine Daten";
inline constexpr std::string_view kChartGridHeading = "LETZTE STUNDE · Raster 1 s · Platte und VRAM alle 5 s";

// What a section hands over for one chart, built on every paint.
struct ChartDescription {
    std::string title;
    std::optional<std::size_t> series;  // index into the history's series; none: no data at all
    std::string unit;
    int decimals = 0;
    std::string empty_text = std::string(kNoDataText);
    std::optional<ThresholdPair> thresholds;
};

// The valid points of one series in the window's copy.
struct SeriesStats {
    std::size_t points = 0;  // samples held, valid or not
    std::optional<float> min;
    std::optional<float> max;
    std::optional<float> newest;
};
SeriesStats series_stats(const HistorySamples& samples, std::optional<std::size_t> series);

// The vertical range of a chart and the threshold lines inside it.
struct ChartLine {
    double value = 0;
    Argb colour = 0;
};
struct ChartRange {
    double lo = 0;
    double hi = 1;
    std::vector<ChartLine> lines;
};
// From the valid minimum and maximum: a flat series gets ±1; a threshold the
// data comes within 10 of lifts the top so that its line shows.
ChartRange chart_range(float min, float max, const std::optional<ThresholdPair>& thresholds);

// One value per plot column (the mean of the column's lowest and highest
// valid point), none where the column holds no valid point. The hour is 3600
// slots with the newest at the right; a shorter copy fills the right end.
std::vector<std::optional<float>> reduce_columns(const HistorySamples& samples, std::size_t series,
                                                 std::size_t columns);

// Where the grid shows and whether any chart (or the no-history text) lies in
// the viewport, which keeps the copy of the history coming.
struct ChartView {
    const HistoryCopy* history = nullptr;
    float viewport_top = 0;  // content coordinates
    float viewport_height = 0;
    bool* shown = nullptr;
};

bool history_missing(const HistoryCopy& history);

// Heading and charts in one or two columns; returns the grid's height.
float paint_chart_grid(Painter& painter, const ChartView& view, float x, float y, float width,
                       const std::vector<ChartDescription>& charts);
// One chart, 92 high.
void paint_chart(Painter& painter, const HistorySamples& samples, float x, float y, float width,
                 const ChartDescription& chart);

inline constexpr float kChartCellHeight = 92;
inline constexpr float kChartRowStep = 96;

}  // namespace tw
