/*
 * Checks how an hour of once-a-second samples becomes a painted chart, from the reduction to
 * columns, through the value range and threshold lines, to the single chart and the grid of
 * charts. Each test builds a synthetic history with one filled series, hands it to the code under
 * test and compares the result with positions worked out by hand. The painted tests go through a
 * recording painter, whose list of draw operations is searched by kind, colour or text. The order
 * in that list is the paint order, and one test relies on it to tell what covers what.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "gui/history_charts.h"
#include "malen/recording_painter.h"
#include "support/painted_page.h"

namespace tw {
namespace {

using Kind = DrawOp::Kind;
// Stands for a second without a reading. A column whose slots are all NaN comes back empty, which
// is what breaks the line.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr std::size_t kSeries = kCpuLoadSeries;

// Appends one sample per call of value, so the last index is the newest second. Fewer than 3600
// points make a history shorter than the hour the charts span.
HistoryCopy history_of(std::size_t points, const std::function<float(std::size_t)>& value) {
    HistoryCopy copy;
    for (std::size_t j = 0; j < points; ++j) {
        HistoryValues& v = copy.samples.append();
        // Clears the whole sample before one series is set, so a chart that read the wrong series
        // would find no test data there.
        v = empty_history_values();
        v[kSeries] = value(j);
    }
    copy.has_data = true;
    return copy;
}

// The pointers lead into the painter's own list. Keep the painter alive while they are used and do
// not paint on it again in between. Results stand in paint order.
std::vector<const DrawOp*> ops_of(const RecordingPainter& p, Kind kind, Argb colour) {
    std::vector<const DrawOp*> found;
    for (const DrawOp& op : p.ops()) {
        if (op.kind == kind && op.colour == colour) found.push_back(&op);
    }
    return found;
}

// Matches the whole text, so "jetzt 42 %" is not found by "42". Returns the first match in paint
// order, or null, which the tests use to show that a text is absent.
const DrawOp* text_op(const RecordingPainter& p, std::string_view text) {
    for (const DrawOp& op : p.ops()) {
        if (op.kind == Kind::Text && op.text == text) return &op;
    }
    return nullptr;
}

// 3600 slots over 100 columns are 36 slots each. The gap from 360 to 935 therefore covers exactly
// columns 10 (360 / 36) to 25 (935 / 36 = 25.97), with no half-filled column at either edge.
TEST(ChartReduction, ColumnsOverAnHourWithGaps) {
    // A ramp of one value per second, with ten minutes missing from 360 s on.
    const HistoryCopy copy =
        history_of(3600, [](std::size_t j) { return j >= 360 && j < 936 ? kNan : static_cast<float>(j); });
    const auto columns = reduce_columns(copy.samples, kSeries, 100);
    ASSERT_EQ(columns.size(), 100u);
    for (std::size_t k = 0; k < 100; ++k) {
        if (k >= 10 && k < 26) {
            EXPECT_FALSE(columns[k]) << k;  // the gap breaks the line
        } else {
            ASSERT_TRUE(columns[k]) << k;
            // Column k holds 36k to 36k + 35 on the ramp. Column 2, for example, runs from 72 to
            // 107, so the middle between its extremes is 89.5 = 36 * 2 + 17.5.
            EXPECT_FLOAT_EQ(*columns[k], 36.0f * static_cast<float>(k) + 17.5f) << k;  // mean of min and max
        }
    }
    // Uneven splits cover every slot once; more columns than slots still
    // give each column at least one slot.
    struct Case {
        std::size_t columns;
        float first;
        float last;
    };
    const HistoryCopy plain = history_of(3600, [](std::size_t j) { return static_cast<float>(j); });
    // 3600 / 7 is 514.3, so the first column ends at slot 513 and the last starts at 3085 (6 *
    // 3600 / 7 = 3085.7, rounded down). A single column averages 0 and 3599 to 1799.5. With 5000
    // columns an end column holds one slot, so its value is that slot's own.
    for (const Case& c :
         {Case{7, (0 + 513) / 2.0f, (3085 + 3599) / 2.0f}, Case{1, 1799.5f, 1799.5f}, Case{5000, 0, 3599}}) {
        const auto values = reduce_columns(plain.samples, kSeries, c.columns);
        ASSERT_EQ(values.size(), c.columns);
        EXPECT_FLOAT_EQ(values.front().value(), c.first) << c.columns;
        EXPECT_FLOAT_EQ(values.back().value(), c.last) << c.columns;
    }
}

// The columns always span the full hour. With 600 points the missing 50 minutes stay empty on the
// left, and the data takes columns 50 to 59.
TEST(ChartReduction, AShortCopyFillsTheRightEnd) {
    const HistoryCopy copy = history_of(600, [](std::size_t) { return 5.0f; });
    const auto columns = reduce_columns(copy.samples, kSeries, 60);  // 60 s per column
    for (std::size_t k = 0; k < 60; ++k) EXPECT_EQ(columns[k].has_value(), k >= 50) << k;
}

// A threshold just above the data raises the top of the range to the red value, while one further
// away leaves the range alone. With 95/105 a peak of 88 pulls both lines in and a peak of 84 pulls
// in neither.
TEST(ChartRange, ThresholdsTheDataComesCloseToAreShown) {
    const ThresholdPair gpu{95, 105};
    struct Case {
        const char* what;
        float min, max;
        std::optional<ThresholdPair> thresholds;
        double lo, hi;
        std::vector<double> lines;
    };
    // A flat series has no span of its own and gets one unit on each side: 50 gives 49 to 51. At a
    // flat 100 the range is 99 to 105, so the yellow line at 95 lies below it and is left out.
    const Case cases[] = {
        {"flach ohne Schwellen", 50, 50, std::nullopt, 49, 51, {}},
        {"Spitze 88 hebt bis 105", 60, 88, gpu, 60, 105, {95, 105}},
        {"Spitze 84 bleibt", 60, 84, gpu, 60, 84, {}},
        {"60 bis 110 behält den Bereich", 60, 110, gpu, 60, 110, {95, 105}},
        {"flach 100 hebt nur bis Rot", 100, 100, gpu, 99, 105, {105}},
        {"flach bei Gelb", 95, 95, gpu, 94, 105, {95, 105}},
    };
    for (const Case& c : cases) {
        const ChartRange range = chart_range(c.min, c.max, c.thresholds);
        EXPECT_DOUBLE_EQ(range.lo, c.lo) << c.what;
        EXPECT_DOUBLE_EQ(range.hi, c.hi) << c.what;
        std::vector<double> lines;
        for (const ChartLine& line : range.lines) lines.push_back(line.value);
        EXPECT_EQ(lines, c.lines) << c.what;
    }
    // The lines come in ascending order, yellow before red, and the colours are checked by that
    // position.
    const ChartRange both = chart_range(60, 88, gpu);
    EXPECT_EQ(both.lines[0].colour, palette::kWarning);
    EXPECT_EQ(both.lines[1].colour, palette::kAlarm);
}

TEST(Chart, AFlatSeriesIsAFlatLineInTheMiddle) {
    const HistoryCopy copy = history_of(3600, [](std::size_t) { return 42.0f; });
    RecordingPainter p;
    paint_chart(p, copy.samples, 10, 100, 200, {"Last %", kSeries, "%", 0});
    const auto segments = ops_of(p, Kind::Line, palette::kAccent);
    ASSERT_EQ(segments.size(), 199u);  // one per device-independent column
    for (const DrawOp* s : segments) {
        // The box starts 34 below the chart's top and has 2 of padding above a plot 36 high. A
        // flat 42 is drawn in a range of 41 to 43, so it lands 18 down, at 154.
        EXPECT_FLOAT_EQ(s->rect.y, 100 + 34 + 2 + 18);
        EXPECT_FLOAT_EQ(s->rect.height, 0);
    }
    EXPECT_TRUE(text_op(p, "min 42 · max 42"));
    EXPECT_TRUE(text_op(p, "jetzt 42 %"));
    EXPECT_TRUE(text_op(p, "−60 min"));
    EXPECT_FALSE(text_op(p, "Daten seit 60 min"));
}

// 600 of 3600 seconds are a sixth of the width, so in a chart 240 wide no segment may start left
// of 200. The label saying since when there is data has to fit in the empty part before it.
TEST(Chart, TenMinutesOfDataSitInTheRightSixth) {
    const HistoryCopy copy = history_of(600, [](std::size_t j) { return 1.5f + static_cast<float>(j % 7); });
    RecordingPainter p;
    paint_chart(p, copy.samples, 0, 0, 240, {"Takt GHz", kSeries, "GHz", 2});
    const auto segments = ops_of(p, Kind::Line, palette::kAccent);
    ASSERT_FALSE(segments.empty());
    for (const DrawOp* s : segments) EXPECT_GE(s->rect.x, 200.0f);
    const DrawOp* since = text_op(p, "Daten seit 10 min");
    ASSERT_TRUE(since);
    EXPECT_EQ(since->align, Align::Center);
    EXPECT_LE(since->rect.x + since->rect.width, 200.0f);
    // The values run from 1.5 to 7.5 in steps of one. The newest is 1.5 + 599 % 7 = 5.5, shown
    // with the two decimals the description asks for and a decimal comma.
    EXPECT_TRUE(text_op(p, "min 1,50 · max 7,50"));
    EXPECT_TRUE(text_op(p, "jetzt 5,50 GHz"));
}

// Two ways to have nothing to draw: a chart without a series, with its own empty text, and a
// series holding nothing but NaN, which gets the general one. Neither may claim to have data since
// some time.
TEST(Chart, WithoutAValidPointOnlyTheEmptyText) {
    const HistoryCopy copy = history_of(300, [](std::size_t) { return kNan; });
    RecordingPainter p;
    paint_chart(p, copy.samples, 0, 0, 240, {"Temperatur °C", std::nullopt, "°C", 0, "ohne Treiber"});
    paint_chart(p, copy.samples, 0, 100, 240, {"Last %", kSeries, "%", 0});
    EXPECT_TRUE(text_op(p, "ohne Treiber"));
    EXPECT_TRUE(text_op(p, std::string(kNoDataText)));
    EXPECT_FALSE(text_op(p, "Daten seit 5 min"));
    EXPECT_TRUE(ops_of(p, Kind::Line, palette::kAccent).empty());
    // Each of the two charts shows one bare dash and one "jetzt –", which makes four.
    std::size_t dashes = 0;
    for (const DrawOp& op : p.ops()) dashes += op.text == "–" || op.text == "jetzt –";
    EXPECT_EQ(dashes, 4u);

    // Too long for one line: two centred lines inside the box, split near the middle.
    RecordingPainter narrow;
    paint_chart(narrow, copy.samples, 0, 0, 240,
                {"Last %", kSeries, "%", 0, "noch keine Daten (Treiber liefert keine Last)"});
    const DrawOp* upper = text_op(narrow, "noch keine Daten (Treiber");
    const DrawOp* lower = text_op(narrow, "liefert keine Last)");
    ASSERT_TRUE(upper && lower);
    EXPECT_EQ(upper->align, Align::Center);
    // The box reaches from 34 to 74 below the chart's top, and both lines of text must stay within
    // it.
    EXPECT_GE(upper->rect.y, 34);
    EXPECT_LE(lower->rect.y + lower->rect.height, 34 + 40);
}

// The data runs from 60 to 88, close enough to 95 to stretch the range to 60 to 105. Each
// threshold must be one line across the full width, not one per column.
TEST(Chart, HotspotThresholdLinesAcrossTheBox) {
    const HistoryCopy copy = history_of(3600, [](std::size_t j) { return 60.0f + static_cast<float>(j % 29); });
    RecordingPainter p;
    paint_chart(p, copy.samples, 20, 0, 300, {"Hotspot °C", kSeries, "°C", 0, "", ThresholdPair{95, 105}});
    const auto yellow = ops_of(p, Kind::Line, palette::kWarning);
    const auto red = ops_of(p, Kind::Line, palette::kAlarm);
    ASSERT_EQ(yellow.size(), 1u);
    ASSERT_EQ(red.size(), 1u);
    EXPECT_FLOAT_EQ(red[0]->rect.y, 34 + 2);  // 105 is the top
    // 95 lies 35 of 45 units up the range, so the line is 2/9 of the 36 high plot below its top:
    // 36 + 8 = 44.
    EXPECT_FLOAT_EQ(yellow[0]->rect.y, 34 + 2 + (1 - 35.0f / 45.0f) * 36);
    EXPECT_FLOAT_EQ(yellow[0]->rect.x, 20);
    EXPECT_FLOAT_EQ(yellow[0]->rect.width, 300);
}

TEST(Chart, TheSinceLabelStandsOnTheBoxNotOnAThresholdLine) {
    // Ten minutes near the yellow line: it crosses the box where the label is.
    const HistoryCopy copy = history_of(600, [](std::size_t j) { return 90.0f + static_cast<float>(j % 9); });
    RecordingPainter p;
    paint_chart(p, copy.samples, 0, 0, 300, {"Hotspot °C", kSeries, "°C", 0, "", ThresholdPair{95, 105}});
    const DrawOp* since = text_op(p, "Daten seit 10 min");
    ASSERT_TRUE(since);
    const auto lines = ops_of(p, Kind::Line, palette::kWarning);
    ASSERT_EQ(lines.size(), 1u);
    // The text is centred in a rectangle that may be wider than it, so the area to be covered is
    // worked out from the measured width and not taken from the rectangle.
    const float label_w = p.measure_width(since->text, since->size, since->font);
    const float label_x = since->rect.x + (since->rect.width - label_w) / 2;
    const float label_mid = since->rect.y + since->rect.height / 2;
    // A plate counts when it spans the whole label sideways and its height takes in both the
    // threshold line and the middle of the text.
    const auto covers = [&](const DrawOp& op) {
        return op.kind == Kind::FillRoundRect && op.colour == palette::kButton && op.rect.x <= label_x &&
               op.rect.x + op.rect.width >= label_x + label_w && op.rect.y <= lines[0]->rect.y &&
               op.rect.y + op.rect.height >= lines[0]->rect.y && op.rect.y <= label_mid &&
               op.rect.y + op.rect.height >= label_mid;
    };
    // Both searches compare addresses, which gives the places of exactly these two operations. A
    // plate painted before the line would leave it visible, and one painted after the text would
    // hide the text.
    const auto line_at = std::ranges::find_if(p.ops(), [&](const DrawOp& op) { return &op == lines[0]; });
    const auto text_at = std::ranges::find_if(p.ops(), [&](const DrawOp& op) { return &op == since; });
    EXPECT_TRUE(std::any_of(line_at, text_at, covers)) << "keine Unterlage zwischen Linie und Beschriftung";
}

TEST(ChartGrid, ColumnsHeightAndTheShownFlag) {
    const HistoryCopy copy = history_of(60, [](std::size_t) { return 1.0f; });
    const std::vector<ChartDescription> five(5, ChartDescription{"Last %", kSeries, "%", 0});
    struct Case {
        float width;
        float height;
        float second_x;
        float second_y;
    };
    // Two columns need 150 each plus a gap of 8, so 308 is the narrowest width that has them and
    // 307 falls back to one. Five charts make three rows of 96 or five, under a heading of 20, and
    // the last row drops its gap of 4.
    for (const Case& c : {Case{308, 20 + 3 * 96 - 4, 10 + 150 + 8, 20}, Case{307, 20 + 5 * 96 - 4, 10, 20 + 96}}) {
        RecordingPainter p;
        bool shown = false;
        const float h = paint_chart_grid(p, {&copy, 0, 800, &shown}, 10, 0, c.width, five);
        EXPECT_FLOAT_EQ(h, c.height) << c.width;
        EXPECT_TRUE(shown);
        std::vector<const DrawOp*> titles;
        for (const DrawOp& op : p.ops()) {
            if (op.text == "Last %") titles.push_back(&op);
        }
        ASSERT_EQ(titles.size(), 5u);
        EXPECT_FLOAT_EQ(titles[1]->rect.x, c.second_x) << c.width;
        EXPECT_FLOAT_EQ(titles[1]->rect.y, c.second_y) << c.width;
    }
    // Below the viewport: the copy may rest, and nothing is stroked.
    RecordingPainter p;
    bool shown = false;
    // The height is still returned in full for a grid that starts at 900 in a viewport of 800,
    // because the page below it is laid out from that value.
    EXPECT_FLOAT_EQ(paint_chart_grid(p, {&copy, 0, 800, &shown}, 10, 900, 400, five), 20 + 3 * 96 - 4);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(text_op(p, "Last %"));
}

TEST(ChartGrid, NoHistoryShowsTheTextAndKeepsTheCopyProbing) {
    HistoryCopy missing;
    missing.unavailable = true;
    const std::vector<ChartDescription> charts(6, ChartDescription{"Last %", kSeries, "%", 0});
    RecordingPainter p;
    bool shown = false;
    // The text wraps where the column is narrower than it (77 characters at 5.5).
    EXPECT_FLOAT_EQ(paint_chart_grid(p, {&missing, 0, 800, &shown}, 0, 100, 500, charts), 36);
    // The text needs 77 * 5.5 = 423.5, so it fits on one line at 500 and takes two lines of 13.75
    // at 400.
    EXPECT_FLOAT_EQ(paint_chart_grid(p, {&missing, 0, 800, &shown}, 0, 100, 400, charts), 20 + 2 * 13.75f);
    EXPECT_TRUE(find_text(p, kNoHistoryText));
    EXPECT_FALSE(text_op(p, "Last %"));
    EXPECT_TRUE(shown);  // without this the placeholder would stay for good

    // Measuring draws nothing and marks nothing.
    RecordingPainter measure(1, true);
    // Reset because the painting calls above have set it. The measuring pass must return the same
    // 36 as painting at this width, or the layout would not match the picture.
    shown = false;
    EXPECT_FLOAT_EQ(paint_chart_grid(measure, {&missing, 0, 800, &shown}, 0, 100, 500, charts), 36);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(measure.ops().empty());
}

}  // namespace
}  // namespace tw
