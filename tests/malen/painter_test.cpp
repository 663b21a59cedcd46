/*
 * Checks the drawing helpers by the operations a RecordingPainter collects, without a real drawing
 * surface. A test calls a helper, filters the recorded operations by kind and compares rectangles,
 * colours and text with worked-out values. Where a helper can be clicked, a HitList handed over
 * through set_hits() beforehand receives the targets, and the same call sets which target counts
 * as hovered. Text widths follow from fixed widths per character, which makes the expected layout
 * numbers exact.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "malen/recording_painter.h"

namespace tw {
namespace {

using Kind = DrawOp::Kind;

// Copies the matching operations in the order they were drawn. The tests use that order to tell a
// track from its bar or a title from its subtitle.
std::vector<DrawOp> of_kind(const RecordingPainter& p, Kind kind) {
    std::vector<DrawOp> found;
    for (const DrawOp& op : p.ops()) {
        if (op.kind == kind) found.push_back(op);
    }
    return found;
}

TEST(RoundedPath, CornersNeverOverlap) {
    struct Case {
        float w, h, radius, diameter;
    };
    // The diameter is twice the radius, but no more than the shorter side and never below 0. A
    // radius of 30 in 100x40 would give 60 and is cut to 40; 14 in 20x60 would give 28 and is cut
    // to 20; −3 gives 0.
    const Case cases[] = {{100, 40, 8, 16}, {100, 40, 30, 40}, {20, 60, 14, 20}, {50, 50, 0, 0}, {50, 50, -3, 0}};
    for (const Case& c : cases) {
        const auto arcs = rounded_path(10, 20, c.w, c.h, c.radius);
        ASSERT_EQ(arcs.size(), 4u);
        for (const Arc& arc : arcs) EXPECT_FLOAT_EQ(arc.diameter, c.diameter) << c.w << "x" << c.h << " r" << c.radius;
        EXPECT_FLOAT_EQ(arcs[0].start_degrees, 180);
        EXPECT_FLOAT_EQ(arcs[1].start_degrees, 270);
        EXPECT_FLOAT_EQ(arcs[2].start_degrees, 0);
        EXPECT_FLOAT_EQ(arcs[3].start_degrees, 90);
        // The third arc is the bottom right corner, so its box has to end exactly at the far edges
        // of the rectangle.
        EXPECT_FLOAT_EQ(arcs[2].x + arcs[2].diameter, 10 + c.w);
        EXPECT_FLOAT_EQ(arcs[2].y + arcs[2].diameter, 20 + c.h);
    }
}

TEST(ProgressBar, TrackAndBarWidths) {
    struct Case {
        double fraction;
        std::optional<float> bar_width;
    };
    // Zero, negative and undefined fractions draw the track alone. 0.001 of 200 would be 0.2 wide
    // and is raised to 8, the bar's height, so that its rounded ends of radius 4 fit; 1.7 is cut
    // to the full 200.
    const Case cases[] = {{0, std::nullopt}, {-0.5, std::nullopt}, {std::nan(""), std::nullopt},
                          {0.001, 8.0f},     {0.5, 100.0f},        {1.7, 200.0f}};
    for (const Case& c : cases) {
        RecordingPainter p;
        p.progress_bar(10, 30, 200, c.fraction, palette::kAccent);
        const auto fills = of_kind(p, Kind::FillRoundRect);
        ASSERT_EQ(fills.size(), c.bar_width ? 2u : 1u) << c.fraction;
        EXPECT_EQ(fills[0].colour, palette::kButton);
        EXPECT_EQ(fills[0].rect, (LayoutRect{10, 30, 200, 8}));
        if (c.bar_width) {
            EXPECT_FLOAT_EQ(fills[1].rect.width, *c.bar_width) << c.fraction;
            EXPECT_EQ(fills[1].colour, palette::kAccent);
            EXPECT_FLOAT_EQ(fills[1].radius, 4);
        }
    }
}

TEST(FormatNumber, CommaAndDash) {
    struct Case {
        std::optional<double> value;
        int decimals;
        const char* text;
    };
    // Missing and undefined values both become a dash. −0.01 rounds to zero at one decimal and
    // must then lose its minus sign.
    const Case cases[] = {{12.345, 2, "12,35"},
                          {0.5, 1, "0,5"},
                          {1234, 0, "1234"},
                          {std::nullopt, 1, "–"},
                          {std::numeric_limits<double>::quiet_NaN(), 1, "–"},
                          {-0.01, 1, "0,0"},
                          {-3.26, 1, "-3,3"}};
    for (const Case& c : cases) EXPECT_EQ(format_number(c.value, c.decimals), c.text);
}

TEST(Chevron, PointsDownCollapsedAndUpExpanded) {
    RecordingPainter p;
    p.chevron(48, 22, false, palette::kSecondaryText);
    p.chevron(48, 22, true, palette::kSecondaryText);
    const auto lines = of_kind(p, Kind::Line);
    ASSERT_EQ(lines.size(), 4u);
    // First segment from (x − 4, y − d) to (x, y + d).
    EXPECT_EQ(lines[0].rect, (LayoutRect{44, 20, 4, 4}));
    // A line's rectangle holds its start and the way to its end, so the height can be negative:
    // expanded, the first segment rises from y 24 to 20.
    EXPECT_EQ(lines[2].rect, (LayoutRect{44, 24, 4, -4}));
    EXPECT_FLOAT_EQ(lines[0].radius, 1.6f);
}

TEST(Button, StylesHoverAndDisabled) {
    const HitTarget target{10};
    struct Case {
        ButtonStyle style;
        bool hovered;
        Argb background;
        Argb label;
        bool outline;
    };
    // Only a normal button that is not hovered has an outline. Hovering changes the background but
    // leaves the label's colour as it is.
    const Case cases[] = {
        {ButtonStyle::Normal, false, palette::kButton, palette::kText, true},
        {ButtonStyle::Normal, true, palette::kHover, palette::kText, false},
        {ButtonStyle::Primary, false, palette::kAccent, palette::kPrimaryLabel, false},
        {ButtonStyle::Primary, true, palette::kAccentHover, palette::kPrimaryLabel, false},
        {ButtonStyle::Secondary, false, palette::kSecondary, palette::kPaleAccent, false},
        {ButtonStyle::Secondary, true, palette::kAccentHover, palette::kPaleAccent, false},
        {ButtonStyle::Warning, false, palette::kWarningButton, palette::kWarning, false},
        {ButtonStyle::Warning, true, palette::kHover, palette::kWarning, false},
    };
    for (const Case& c : cases) {
        RecordingPainter p;
        HitList hits;
        p.set_hits(&hits, c.hovered ? std::optional(target) : std::nullopt);
        p.button(10, 20, 100, 36, "Anwenden …", c.style, true, target);
        const auto fills = of_kind(p, Kind::FillRoundRect);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].colour, c.background);
        EXPECT_FLOAT_EQ(fills[0].radius, 8);
        EXPECT_EQ(of_kind(p, Kind::OutlineRoundRect).size(), c.outline ? 1u : 0u);
        const auto texts = of_kind(p, Kind::Text);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].colour, c.label);
        EXPECT_EQ(texts[0].align, Align::Center);
        EXPECT_FLOAT_EQ(texts[0].size, 13);
        EXPECT_EQ(texts[0].font, FontKind::Semibold);
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].target, target);
        EXPECT_EQ(hits[0].rect, (LayoutRect{10, 20, 100, 36}));
    }

    RecordingPainter disabled;
    HitList hits;
    // The target is set as hovered on purpose: a disabled button must ignore both hover and its
    // primary style, and it must not register for clicks.
    disabled.set_hits(&hits, target);
    disabled.button(10, 20, 100, 36, "Anwenden …", ButtonStyle::Primary, false, target);
    EXPECT_TRUE(hits.empty());
    ASSERT_EQ(of_kind(disabled, Kind::FillRoundRect).size(), 1u);
    EXPECT_EQ(of_kind(disabled, Kind::FillRoundRect)[0].colour, palette::kButton);
    EXPECT_EQ(of_kind(disabled, Kind::Text)[0].colour, palette::kMuted);
    EXPECT_TRUE(of_kind(disabled, Kind::OutlineRoundRect).empty());
}

TEST(MeasureOnly, DrawsNothingAndRegistersNoTarget) {
    // The second argument turns on measuring only. Layout code can then ask for heights without
    // leaving drawings or click targets behind.
    RecordingPainter p(1, true);
    HitList hits;
    p.set_hits(&hits, std::nullopt);
    p.button(0, 0, 80, 36, "Vergleichen", ButtonStyle::Normal, true, {9});
    p.add_hit({19}, {0, 0, 10, 10});
    p.text("x", 0, 0, 10, 10, 13, FontKind::Regular, palette::kText);
    const float height = p.wrapped_text("ein paar Worte", 0, 0, 40, 10, FontKind::Regular, palette::kText);
    EXPECT_TRUE(p.ops().empty());
    EXPECT_TRUE(hits.empty());
    EXPECT_GT(height, 0);  // measuring still works
}

TEST(WrappedText, CutAfterTwoLines) {
    RecordingPainter p;
    const std::string long_text = "Ein sehr langer Text der weit mehr als zwei Zeilen in einer schmalen Spalte braucht";
    const float two = p.two_line_height(10, FontKind::Regular);
    // Two lines at size 10 are 26.8 high. The long text is cut to exactly that, while a single
    // short line measures 12.5 and not half of it.
    EXPECT_FLOAT_EQ(two, 2 * 10 * 1.34f);
    EXPECT_FLOAT_EQ(p.wrapped_text(long_text, 0, 0, 60, 10, FontKind::Regular, palette::kText), two);
    EXPECT_FLOAT_EQ(p.wrapped_text("kurz", 0, 0, 60, 10, FontKind::Regular, palette::kText), 12.5f);
    EXPECT_FLOAT_EQ(p.wrapped_text("", 0, 0, 60, 10, FontKind::Regular, palette::kText), 0);
    ASSERT_EQ(of_kind(p, Kind::WrappedText).size(), 2u);  // nothing drawn for empty text
    EXPECT_FLOAT_EQ(of_kind(p, Kind::WrappedText)[0].rect.height, two);
}

TEST(SectionHeading, TitleButtonAndSubtitle) {
    RecordingPainter p;
    HitList hits;
    p.set_hits(&hits, std::nullopt);
    p.section_heading(100, 952, "Einstellungen", "Temperatur-Alarm und Strompreis", palette::kMuted, {7, 1});
    ASSERT_EQ(hits.size(), 1u);
    // "Zur Übersicht": 13 characters at 6.5 plus 28.
    EXPECT_EQ(hits[0].target, (HitTarget{7, 1}));
    // The panel ends at x 960, which is also the button's right edge. The button is centred in the
    // 52 high heading: 100 + (52 − 30) / 2 = 111.
    EXPECT_EQ(hits[0].rect, (LayoutRect{960 - 112.5f, 111, 112.5f, 30}));
    const auto texts = of_kind(p, Kind::Text);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, "Einstellungen");
    EXPECT_EQ(texts[0].rect, (LayoutRect{40, 100, 200, 52}));
    EXPECT_EQ(texts[2].text, "Temperatur-Alarm und Strompreis");
    EXPECT_EQ(texts[2].align, Align::Far);
    EXPECT_FLOAT_EQ(texts[2].rect.x + texts[2].rect.width, 960 - 112.5f - 12);
}

TEST(SectionHeading, ANarrowPanelGivesTheSubtitleALineOfItsOwn) {
    RecordingPainter p;
    // 31 characters at 5.75 need 178 beside the title; 240 to 447.5 − 12 is less.
    EXPECT_FLOAT_EQ(
        p.section_heading(100, 440, "Einstellungen", "Temperatur-Alarm und Strompreis", palette::kMuted, {7, 1}), 70);
    const auto texts = of_kind(p, Kind::Text);
    ASSERT_EQ(texts.size(), 3u);
    // On its own line the subtitle runs from the title's left edge to the panel's right edge at
    // 448, hence 408 wide. Its 18 are what raises the returned height from 52 to 70.
    EXPECT_EQ(texts[2].rect, (LayoutRect{40, 146, 408, 18}));
    EXPECT_EQ(texts[2].align, Align::Near);
    p.clear();
    // With a width of 700 the panel ends at 708, and 708 − 112.5 − 12 − 240 leaves 343.5 beside
    // the title. That is enough for the subtitle, so the heading keeps its single-line height.
    EXPECT_FLOAT_EQ(
        p.section_heading(100, 700, "Einstellungen", "Temperatur-Alarm und Strompreis", palette::kMuted, {7, 1}), 52);
}

}  // namespace
}  // namespace tw
