#include "gui/history_charts.h"

#include <algorithm>
#include <cmath>

namespace tw {
namespace {

using namespace palette;

constexpr float kPlotTop = 2;  // inside the box
constexpr float kPlotHeight = 36;
// The plot plus 2 above and below, so that a stroke at either extreme stays inside the box.
constexpr float kBoxHeight = 40;

// Multiplying before dividing spreads the remainder evenly: 10 slots in 4 columns would start at
// 0, 2, 5 and 7. `columns` must not be 0.
std::size_t column_start(std::size_t k, std::size_t columns) {
    return k * kHistorySlots / columns;
}

// Normally the start of the next column, but at least one slot further. With more columns than
// slots, neighbours share a slot instead of staying empty.
std::size_t column_end(std::size_t k, std::size_t columns) {
    const std::size_t start = column_start(k, columns);
    return std::min<std::size_t>(std::max((k + 1) * kHistorySlots / columns, start + 1), kHistorySlots);
}

float plot_y(double value, const ChartRange& range, float box_top) {
    return box_top + kPlotTop + static_cast<float>(1 - (value - range.lo) / (range.hi - range.lo)) * kPlotHeight;
}

std::string value_text(std::optional<float> value, int decimals) {
    return format_number(value ? std::optional<double>(*value) : std::nullopt, decimals);
}

// Centred in the box; a text too long for one line is split at the blank
// nearest its middle into two centred lines.
void paint_empty_text(Painter& p, std::string_view text, float x, float y, float w) {
    if (p.measure_width(text, 11, FontKind::Regular) <= w) {
        p.text(text, x, y, w, kBoxHeight, 11, FontKind::Regular, kMuted, Align::Center);
        return;
    }
    std::size_t split = std::string_view::npos;
    for (std::size_t at = text.find(' '); at != std::string_view::npos; at = text.find(' ', at + 1)) {
        const auto distance = [&](std::size_t i) {
            return i > text.size() / 2 ? i - text.size() / 2 : text.size() / 2 - i;
        };
        if (split == std::string_view::npos || distance(at) < distance(split)) split = at;
    }
    if (split == std::string_view::npos) {
        p.text(text, x, y, w, kBoxHeight, 11, FontKind::Regular, kMuted, Align::Center);
        return;
    }
    // Each half steps down in size rather than lose its end.
    const std::string_view first = text.substr(0, split);
    const std::string_view second = text.substr(split + 1);
    const float size = std::min(fitting_size(p, first, w, 11, 9, FontKind::Regular),
                                fitting_size(p, second, w, 11, 9, FontKind::Regular));
    p.text(first, x, y + 4, w, 16, size, FontKind::Regular, kMuted, Align::Center);
    p.text(second, x, y + 20, w, 16, size, FontKind::Regular, kMuted, Align::Center);
}

}  // namespace

// `points` counts all samples, even for an absent series, because it tells how far back the
// history reaches. The other values consider finite samples only and stay empty if there are none.
SeriesStats series_stats(const HistorySamples& samples, std::optional<std::size_t> series) {
    SeriesStats stats;
    stats.points = samples.size();
    if (!series || *series >= kHistorySeries) return stats;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float v = samples[i][*series];
        if (!std::isfinite(v)) continue;
        stats.min = stats.min ? std::min(*stats.min, v) : v;
        stats.max = stats.max ? std::max(*stats.max, v) : v;
        // Samples run from oldest to newest, so the last assignment stands. It may be older than
        // the final sample if that one is a gap.
        stats.newest = v;
    }
    return stats;
}

ChartRange chart_range(float min, float max, const std::optional<ThresholdPair>& thresholds) {
    ChartRange range{min, max, {}};
    // A flat series would make plot_y divide by zero, so a constant 50 gets the range 49 to 51.
    if (range.hi - range.lo < 0.001) {
        range.lo -= 1;
        range.hi += 1;
    }
    if (!thresholds) return range;
    const ChartLine candidates[] = {{thresholds->yellow, kWarning}, {thresholds->red, kAlarm}};
    for (const ChartLine& t : candidates) {
        // A threshold at most 10 above the top pulls the range up to itself. As yellow is tried
        // first, this can cascade: with a maximum of 75 and thresholds 80 and 90, the top becomes
        // 80 and then 90.
        if (range.hi >= t.value - 10 && range.hi < t.value) range.hi = t.value;
    }
    // Keeps a span of at least 1: values from 50.0 to 50.4 are shown from 49.4.
    range.lo = std::min(range.lo, range.hi - 1);
    // Runs after the range is final, so a threshold that has just widened it gets its line too.
    for (const ChartLine& t : candidates) {
        if (range.lo <= t.value && t.value <= range.hi) range.lines.push_back(t);
    }
    return range;
}

std::vector<std::optional<float>> reduce_columns(const HistorySamples& samples, std::size_t series,
                                                 std::size_t columns) {
    columns = std::max<std::size_t>(columns, 1);
    std::vector<std::optional<float>> values(columns);
    if (series >= kHistorySeries) return values;
    // With more samples than slots the oldest are ignored; with fewer, the data is aligned right.
    // In a history of 10 slots, 4 samples would occupy slots 6 to 9.
    const std::size_t n = std::min<std::size_t>(samples.size(), kHistorySlots);
    const std::size_t first_slot = kHistorySlots - n;  // slot of the oldest point
    for (std::size_t k = 0; k < columns; ++k) {
        // For a column wholly before the first sample, `from` is not below `to`; the loop does not
        // run and the value stays empty.
        const std::size_t from = std::max(column_start(k, columns), first_slot);
        const std::size_t to = column_end(k, columns);
        float lo = 0;
        float hi = 0;
        bool any = false;
        for (std::size_t slot = from; slot < to; ++slot) {
            const float v = samples[samples.size() - n + (slot - first_slot)][series];
            if (!std::isfinite(v)) continue;
            lo = any ? std::min(lo, v) : v;
            hi = any ? std::max(hi, v) : v;
            any = true;
        }
        // The midpoint of the extremes, not the average: 10, 10 and 40 give 25, so a short peak
        // stays visible.
        if (any) values[k] = (lo + hi) / 2;
    }
    return values;
}

bool history_missing(const HistoryCopy& history) {
    return history.unavailable || !history.has_data;
}

void paint_chart(Painter& p, const HistorySamples& samples, float cx, float cy, float cw,
                 const ChartDescription& chart) {
    p.text(chart.title, cx, cy, cw, 16, 11, FontKind::Semibold, kMuted);
    const SeriesStats stats = series_stats(samples, chart.series);
    const std::string range_text =
        stats.min ? "min " + value_text(stats.min, chart.decimals) + " · max " + value_text(stats.max, chart.decimals)
                  : std::string("–");
    p.text(range_text, cx, cy + 16, cw, 18, 11, FontKind::Regular, kSecondaryText);
    const float box_top = cy + 34;
    p.fill_round_rect(cx, box_top, cw, kBoxHeight, 6, kButton);

    // A minimum exists only if the series is valid and has a finite sample, so the dereferences of
    // `max` and `chart.series` below depend on this test.
    if (!stats.min) {
        // Only the empty text: the "Daten seit" label would share its box.
        paint_empty_text(p, chart.empty_text, cx + 4, box_top, cw - 8);
    } else {
        const ChartRange range = chart_range(*stats.min, *stats.max, chart.thresholds);
        for (const ChartLine& line : range.lines) {
            const float y = plot_y(line.value, range, box_top);
            p.line(cx, y, cx + cw, y, line.colour, 1);
        }
        // One column per unit of width, and at least one for a very narrow chart.
        const std::size_t columns = std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(cw)));
        const auto values = reduce_columns(samples, *chart.series, columns);
        // One stroke per run of columns with data; a column without breaks it.
        std::vector<PlotPoint> run;
        run.reserve(values.size());
        // Goes one step past the last column so that a run reaching the right edge is drawn as
        // well.
        for (std::size_t k = 0; k <= values.size(); ++k) {
            if (k < values.size() && values[k]) {
                run.push_back({cx + static_cast<float>(k) + 0.5f, plot_y(*values[k], range, box_top)});
                continue;
            }
            p.polyline(run, kAccent, 1.5f);
            run.clear();
        }
        if (stats.points < kHistorySlots) {
            // Rounds up, counting 60 points as a minute: 61 points read as 2 min.
            const std::string since = "Daten seit " + std::to_string((stats.points + 59) / 60) + " min";
            // The part to the left of the data, less margins of 4: a half-filled chart 300 wide
            // leaves 142. The label is dropped if it does not fit there.
            const float room = cw * (1 - static_cast<float>(stats.points) / static_cast<float>(kHistorySlots)) - 8;
            const float since_w = p.measure_width(since, 11, FontKind::Regular);
            if (room >= since_w + 8) {
                // On the box's own colour: a threshold line must not strike the label through.
                const float backing_h = p.font_height(11, FontKind::Regular) + 2;
                p.fill_round_rect(cx + 4 + (room - since_w - 8) / 2, box_top + (kBoxHeight - backing_h) / 2,
                                  since_w + 8, backing_h, 4, kButton);
                p.text(since, cx + 4, box_top, room, kBoxHeight, 11, FontKind::Regular, kMuted, Align::Center);
            }
        }
    }

    p.text("−60 min", cx, cy + 76, cw, 16, 11, FontKind::Regular, kMuted);
    const std::string now =
        stats.newest ? "jetzt " + value_text(stats.newest, chart.decimals) + " " + chart.unit : std::string("jetzt –");
    p.text(now, cx, cy + 76, cw, 16, 11, FontKind::Regular, kSecondaryText, Align::Far);
}

namespace {

// Partly visible counts as in view; merely touching an edge does not.
bool in_view(const ChartView& view, float top, float height) {
    return top < view.viewport_top + view.viewport_height && top + height > view.viewport_top;
}

// Sets the flag but never clears it, so several charts can share it and resetting is up to the
// caller.
void mark_shown(const ChartView& view, float top, float height) {
    if (view.shown != nullptr && in_view(view, top, height)) *view.shown = true;
}

}  // namespace

float paint_chart_grid(Painter& p, const ChartView& view, float x, float y, float width,
                       const std::vector<ChartDescription>& charts) {
    const bool measuring = p.measure_only();
    // A narrow tile drops the heading's details as a whole.
    p.text(first_fitting(p, {kChartGridHeading, "LETZTE STUNDE · Raster 1 s", "LETZTE STUNDE"}, width, 11,
                         FontKind::Semibold),
           x, y, width, 16, 11, FontKind::Semibold, kMuted);
    if (view.history == nullptr || history_missing(*view.history)) {
        const float height =
            p.wrapped_text(kNoHistoryText, x, y + 20, width, 11, FontKind::Regular, kSecondaryText, kAllLines);
        // The placeholder in view keeps the copy probing for the tray.
        if (!measuring) mark_shown(view, y + 20, height);
        return 20 + std::max(16.0f, height);
    }
    const std::size_t columns = width >= 308 ? 2 : 1;
    const float cw = columns == 2 ? (width - 8) / 2 : width;
    const std::size_t rows = (charts.size() + columns - 1) / columns;
    if (!measuring) {
        for (std::size_t i = 0; i < charts.size(); ++i) {
            const float cx = x + static_cast<float>(i % columns) * (cw + 8);
            const float cy = y + 20 + static_cast<float>(i / columns) * kChartRowStep;
            // A chart outside the viewport is not seen: it costs no strokes.
            if (view.shown != nullptr && !in_view(view, cy, kChartCellHeight)) continue;
            paint_chart(p, view.history->samples, cx, cy, cw, charts[i]);
            mark_shown(view, cy, kChartCellHeight);
        }
    }
    return 20 + static_cast<float>(rows) * kChartRowStep - 4;
}

}  // namespace tw
