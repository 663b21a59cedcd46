/*
 * Paints the window's page into a RecordingPainter and checks the recorded operations, the hit
 * entries and the values that painting writes back. A test builds a WindowState, changes the few
 * fields it is about, then calls paint_page for the whole window or one part directly, such as
 * button_row, header_subtitle_candidates or paint_card_list. Painting changes the state it is
 * given: hits, scroll offset and heights and the log's first line are read from it afterwards.
 * Expected positions are in layout units and text has a fixed width per character, so the numbers
 * can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "gui/hit_kinds.h"
#include "gui/page_frame.h"
#include "gui/picture_options.h"
#include "malen/recording_painter.h"
#include "support/painted_page.h"

namespace tw {
namespace {

using Kind = DrawOp::Kind;

// Returns the first entry of a kind, whatever its other target fields say, so it suits kinds that
// occur once on the page; page buttons share one kind and need a search for the full target. An
// empty result means that nothing of that kind can be clicked. The entry is a copy and stays valid
// when a later paint changes the list.
std::optional<HitEntry> hit_of(const WindowState& s, std::uint8_t kind) {
    for (const HitEntry& e : s.pointer.hits) {
        if (e.target.kind == kind) return e;
    }
    return std::nullopt;
}

TEST(ButtonRow, WrapsAtSeveralWidths) {
    struct Case {
        float width;
        int rows;
    };
    // At 200 the margins leave 200 − 48 = 152, too little for any two neighbours, so the seven
    // buttons take a row each.
    const Case cases[] = {{1200, 1}, {800, 2}, {400, 3}, {200, 7}};
    for (const Case& c : cases) {
        RecordingPainter p;
        const WindowState s = state_with_cards(1);
        const auto buttons = button_row(p, s, c.width);
        ASSERT_EQ(buttons.size(), 7u);
        int rows = 1;
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const LayoutRect& r = buttons[i].rect;
            EXPECT_FLOAT_EQ(r.height, 36);
            // Rows are recognised by a change in y alone. The test for the first button comes
            // first, so that no element before the start is read.
            const bool first_of_row = i == 0 || r.y != buttons[i - 1].rect.y;
            if (first_of_row) {
                EXPECT_FLOAT_EQ(r.x, 24);
                if (i > 0) {
                    // A row is 36 high with a gap of 8 below it, which makes the step of 44.
                    EXPECT_FLOAT_EQ(r.y, buttons[i - 1].rect.y + 44);
                    ++rows;
                }
            } else {
                EXPECT_FLOAT_EQ(r.x, buttons[i - 1].rect.x + buttons[i - 1].rect.width + 8);
                // The right margin is checked only for a button that follows another in its row:
                // one that starts a row has nowhere further to wrap.
                EXPECT_LE(r.x + r.width, c.width - 24);
            }
        }
        EXPECT_EQ(rows, c.rows) << c.width;
    }
}

TEST(ButtonRow, LabelsStylesAndEnabling) {
    RecordingPainter p;
    WindowState none = state_with_cards(0);
    auto buttons = button_row(p, none, 1200);
    EXPECT_EQ(buttons[0].label, "?");
    // One character gives 6.5 + 28 = 34.5, so the minimum decides here. The next label has 13
    // characters and is above it: 84.5 + 28 = 112.5.
    EXPECT_FLOAT_EQ(buttons[0].rect.width, 44);  // at least 44
    EXPECT_FLOAT_EQ(buttons[1].rect.width, 13 * 6.5f + 28);
    EXPECT_FALSE(buttons[2].enabled);
    EXPECT_FALSE(buttons[3].enabled);
    EXPECT_EQ(buttons[3].style, ButtonStyle::Primary);

    WindowState s = state_with_cards(2);
    // With every section expanded the button offers to collapse them all; the label depends on the
    // sections, the enabling on the page.
    for (Animated& a : s.animation.sections) a = {1, 1, false};
    s.page = Page::Games;
    buttons = button_row(p, s, 1200);
    EXPECT_TRUE(buttons[2].enabled);
    EXPECT_EQ(buttons[4].label, "Alle zuklappen");
    EXPECT_EQ(buttons[4].style, ButtonStyle::Secondary);
    EXPECT_FALSE(buttons[4].enabled);  // only on the overview
    EXPECT_EQ(buttons[5].style, ButtonStyle::Secondary);
    EXPECT_EQ(buttons[5].target, (HitTarget{hit_kind::kPage, 1}));
    EXPECT_EQ(buttons[6].style, ButtonStyle::Normal);
}

// A disabled button leaves no hit entry, so a click there finds no target. The test reads the
// enabling from the hit list and needs no colours.
TEST(Frame, NoCardsDisablesCompareAndApply) {
    RecordingPainter p;
    WindowState s = state_with_cards(0);
    paint_page(p, s, 1200, 820);
    EXPECT_FALSE(hit_of(s, hit_kind::kCompare));
    EXPECT_FALSE(hit_of(s, hit_kind::kApply));
    EXPECT_TRUE(hit_of(s, hit_kind::kHelp));
    WindowState with = state_with_cards(1);
    paint_page(p, with, 1200, 820);
    EXPECT_TRUE(hit_of(with, hit_kind::kCompare));
    EXPECT_TRUE(hit_of(with, hit_kind::kApply));
}

TEST(Frame, HeaderPositionsAndAutostartSwitch) {
    RecordingPainter p;
    WindowState s = state_with_cards(1);
    paint_page(p, s, 1000, 700);
    const DrawOp* title = find_text(p, "Taktwerk");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->rect.x, 76);
    EXPECT_EQ(title->rect.y, 14);
    EXPECT_EQ(title->size, 22);
    const DrawOp* label = find_text(p, "Beim Start automatisch laden");
    ASSERT_TRUE(label);
    // 28 characters at 6.5 make 182. The label ends at 920, 12 before the switch at 932, and so
    // begins at 738.
    const float label_w = 28 * 6.5f;
    EXPECT_FLOAT_EQ(label->rect.x + label->rect.width, 1000 - 68 - 12);
    // Unknown state: drawn off, still clickable over label and switch.
    const auto track = std::ranges::find_if(p.ops(), [](const DrawOp& op) {
        // The track carries no text to search for; its size of 44 × 24 identifies it.
        return op.kind == Kind::FillRoundRect && op.rect.width == 44 && op.rect.height == 24;
    });
    ASSERT_NE(track, p.ops().end());
    EXPECT_EQ(track->colour, palette::kSwitchOff);
    EXPECT_EQ(track->rect.x, 1000 - 68);
    const auto knob = std::ranges::find_if(p.ops(), [](const DrawOp& op) { return op.kind == Kind::FillCircle; });
    // Switched off, the knob sits 4 from the track's left edge, at 936. Switched on, it sits 4
    // from the right edge: 932 + 44 − 16 − 4 = 956.
    EXPECT_EQ(knob->rect, (LayoutRect{1000 - 68 + 4, 24, 16, 16}));
    const auto hit = hit_of(s, hit_kind::kAutostart);
    ASSERT_TRUE(hit);
    // One rectangle covers label, gap and switch: from 738 to 976, 182 + 12 + 44 = 238 wide.
    EXPECT_EQ(hit->rect, (LayoutRect{1000 - 68 - 12 - label_w, 20, label_w + 12 + 44, 24}));

    s.header.autostart = AutostartState::On;
    s.pointer.hover = HitTarget{hit_kind::kAutostart};
    // The searches below take the first match, so the operations of the first paint must go, or
    // they would find the old switch again.
    p.clear();
    paint_page(p, s, 1000, 700);
    const auto on = std::ranges::find_if(p.ops(), [](const DrawOp& op) {
        return op.kind == Kind::FillRoundRect && op.rect.width == 44 && op.rect.height == 24;
    });
    EXPECT_EQ(on->colour, palette::kAccentHover);
    const auto on_knob = std::ranges::find_if(p.ops(), [](const DrawOp& op) { return op.kind == Kind::FillCircle; });
    EXPECT_EQ(on_knob->rect.x, 1000 - 68 + 24);
}

TEST(Subtitle, CandidateTexts) {
    WindowState s = state_with_cards(2);
    s.cards[0].sensors = GpuSensors{};
    s.cards[0].sensors->power = 200;
    s.cards[1].sensors = GpuSensors{};
    s.cards[1].sensors->power = 101;
    // 200 + 101 + 45.4 = 346.4, shown as 346.
    s.header.cpu_power_w = 45.4;
    s.now = {2026, 11, 17, 16, 5, 30};
    // The list has five entries even without meter figures; the last three then coincide, so an
    // index means the same level of brevity in either case.
    EXPECT_EQ(header_subtitle_candidates(s),
              (std::vector<std::string>{"2 AMD-Grafikkarten · Strom 346 W · kWh: Zähler startet mit dem Tray",
                                        "Strom 346 W · kWh: Zähler startet mit dem Tray", "Strom 346 W", "Strom 346 W",
                                        "Strom 346 W"}));
    s.header.electricity = ElectricityFigures{1.844, 23.4, "2026-11-17", "2026-11", "2026-11-17 16:05:00"};
    // At 0.5 per kWh, 1.844 kWh cost 0.922, shown as 0,92 €, and 23.4 kWh cost 11,70 €. Day and
    // month agree with the state's clock, so both totals count.
    s.header.price_per_kwh = 0.5;
    EXPECT_EQ(
        header_subtitle_candidates(s),
        (std::vector<std::string>{
            "2 AMD-Grafikkarten · Strom 346 W · heute 1,84 kWh (0,92 €) · Monat 23,40 kWh (11,70 €) · Stand 16:05",
            "Strom 346 W · heute 1,84 kWh (0,92 €) · Monat 23,40 kWh (11,70 €) · Stand 16:05",
            "Strom 346 W · heute 1,84 · Monat 23,40 kWh (11,70 €)", "Strom 346 W · heute 1,84 kWh (0,92 €)",
            "Strom 346 W"}));
    // Yesterday's day total does not count; a short time text shows "–".
    s.header.electricity->day = "2026-11-16";
    s.header.electricity->time = "2026-11-17";
    // Without a price the amounts in brackets disappear. The month's total stays, because its
    // month is still the current one.
    s.header.price_per_kwh.reset();
    EXPECT_EQ(header_subtitle_candidates(s)[1], "Strom 346 W · heute – · Monat 23,40 kWh · Stand –");
    EXPECT_EQ(header_subtitle_candidates(s)[3], "Strom 346 W · heute – kWh");
    s.mock = true;
    EXPECT_EQ(header_subtitle_candidates(s)[0], "2 AMD-Grafikkarten · Vorschau mit Attrappen-Daten");
}

TEST(Subtitle, PowerSources) {
    struct Case {
        std::optional<int> gpu;
        std::optional<double> cpu;
        const char* long_line;
        const char* short_line;
    };
    // A source that cannot be read is named in the text and not passed off as zero: 300 + 50.6
    // gives 351, 300 alone stays 300, 50.4 alone gives 50. With neither, a dash takes the place of
    // the figure.
    const Case cases[] = {
        {300, 50.6, "Strom 351 W · kWh: Zähler startet mit dem Tray", "Strom 351 W"},
        {300, std::nullopt, "Strom 300 W (nur GPU – CPU-Zähler nicht lesbar) · kWh: Zähler startet mit dem Tray",
         "Strom 300 W nur GPU"},
        {std::nullopt, 50.4, "Strom 50 W (nur CPU – GPU-Treiber nicht lesbar) · kWh: Zähler startet mit dem Tray",
         "Strom 50 W nur CPU"},
        {std::nullopt, std::nullopt,
         "Strom – W (weder GPU-Treiber noch CPU-Zähler lesbar) · kWh: Zähler startet mit dem Tray", "Strom – W"},
    };
    for (const Case& c : cases) {
        WindowState s = state_with_cards(1);
        if (c.gpu) {
            // The sensors stay empty unless a GPU value is given; that is the unreadable driver,
            // as distinct from a reading of 0 W.
            s.cards[0].sensors = GpuSensors{};
            s.cards[0].sensors->power = *c.gpu;
        }
        s.header.cpu_power_w = c.cpu;
        const auto candidates = header_subtitle_candidates(s);
        EXPECT_EQ(candidates[0], std::string("1 AMD-Grafikkarte · ") + c.long_line);
        EXPECT_EQ(candidates[1], c.long_line);
        EXPECT_EQ(candidates[3], c.short_line);
    }
    // The 21 characters are just the phrase for no cards; the power text after it is not compared
    // here.
    EXPECT_EQ(header_subtitle_candidates(state_with_cards(0))[0].substr(0, 21), "Keine AMD-Grafikkarte");
}

TEST(Subtitle, NarrowerWindowsTakeShorterCandidates) {
    // At 6 per character these are 360, 240, 120 and 60 wide, in falling order.
    const std::vector<std::string> candidates = {std::string(60, 'a'), std::string(40, 'b'), std::string(20, 'c'),
                                                 std::string(10, 'd')};
    RecordingPainter p;  // 6 per character at size 12
    struct Case {
        float width;
        std::optional<std::size_t> chosen;  // none: no half subtitle either
    };
    // A candidate as wide as the room still fits: 360 takes the first, 359 the second. At 200 the
    // third is the first that fits, and at 59 even the last, 60 wide, does not.
    const Case cases[] = {{400, 0}, {360, 0}, {359, 1}, {240, 1}, {200, 2}, {100, 3}, {59, std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(choose_subtitle(p, candidates, c.width), c.chosen) << c.width;

    // In the frame the subtitle's box shrinks with the window and never wraps;
    // the autostart label takes its short form where that buys a longer
    // subtitle.
    WindowState s = make_window_state({}, 0);
    const std::vector<std::string> texts = header_subtitle_candidates(s);
    struct FrameCase {
        float width;
        std::string_view label;
        std::size_t subtitle;
    };
    // With the full label, 182 wide, the subtitle has 1000 − 168 − 182 = 650 at a window width of
    // 1000, and there the short label lets the longest text in. At 700 and 500 the full label
    // leaves 350 and 150; it stays, since the short one would not reach a longer candidate.
    const FrameCase frame_cases[] = {{1600, kAutostartLabel, 0},
                                     {1000, kAutostartShortLabel, 0},
                                     {700, kAutostartLabel, 2},
                                     {500, kAutostartLabel, 2}};
    for (const FrameCase& c : frame_cases) {
        RecordingPainter frame;
        paint_page(frame, s, c.width, 800);
        // The subtitle is found by its position, because its text is what the test has to
        // determine.
        const auto subtitle = std::ranges::find_if(
            frame.ops(), [](const DrawOp& op) { return op.kind == Kind::Text && op.rect.y == 42 && op.rect.x == 76; });
        ASSERT_NE(subtitle, frame.ops().end());
        const DrawOp* label = find_text(frame, c.label);
        ASSERT_TRUE(label) << c.width;
        // The fixed parts add up to 168: both margins 48, then 40 and 12 left of the subtitle, and
        // 12, 12, 44 and 12 around the label and the switch.
        EXPECT_FLOAT_EQ(subtitle->rect.width, c.width - 48 - 40 - 12 - label->rect.width - 12 - 44 - 12);
        EXPECT_EQ(subtitle->text, texts[c.subtitle]) << c.width;
    }
}

// One button row puts the body at 64 + 48; the overview's one row of
// collapsed tiles (264) and its gap (12) come before the log.
constexpr float kLogY = 112 + 264 + 12;

TEST(LogPanel, CollapsedShowsFirstNonBlankLine) {
    RecordingPainter p;
    WindowState s = state_with_cards(1);
    // The first line is empty and the second holds only spaces; the preview must skip both.
    s.overview.log.text = "\r\n   \r\nErste Zeile\r\nZweite";
    s.pointer.hover = HitTarget{hit_kind::kLogHeader};
    paint_page(p, s, 1200, 820);
    const DrawOp* first = find_text(p, "Erste Zeile");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->rect.x, 184);
    EXPECT_EQ(first->colour, palette::kMuted);
    // "Verlauf speichern …" ends the row and takes clicks from the header.
    const auto save = hit_of(s, hit_kind::kSaveHistory);
    ASSERT_TRUE(save);
    // The button ends 8 inside the panel's right edge, and the preview ends 8 before the button,
    // so a long log line cannot run under it.
    EXPECT_EQ(save->rect.x + save->rect.width, 24 + 1152 - 8);
    EXPECT_EQ(first->rect.x + first->rect.width, save->rect.x - 8);
    // The header's entry covers this point too. The later entry wins in hit_test, so the button
    // has to be registered after the header.
    EXPECT_EQ(hit_test(s.pointer.hits, save->rect.x + 4, save->rect.y + 4)->kind, hit_kind::kSaveHistory);
    EXPECT_FALSE(find_text(p, "Zweite"));
    const auto header = hit_of(s, hit_kind::kLogHeader);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->rect, (LayoutRect{24, kLogY, 1152, 44}));
    const auto panel = std::ranges::find_if(p.ops(), [](const DrawOp& op) {
        return op.kind == Kind::FillRoundRect && op.rect.y == kLogY && op.rect.height == 44;
    });
    EXPECT_EQ(panel->colour, palette::kHover);  // hovered while collapsed
    EXPECT_FALSE(s.overview.log.wheel_rect);
    EXPECT_FLOAT_EQ(s.scrolling.content_height, kLogY + 44 + 24);
}

TEST(LogPanel, ExpandedShowsLastElevenLinesAndWheelRect) {
    RecordingPainter p;
    WindowState s = state_with_cards(1);
    std::vector<std::string> lines;
    for (int i = 1; i <= 30; ++i) lines.push_back("Zeile " + std::to_string(i));
    // Filling the log through set_log_lines gives an expanded panel, while assigning the text
    // directly, as in the collapsed test, leaves it closed.
    set_log_lines(s, lines);
    s.overview.log.first_line = 25;
    paint_page(p, s, 1200, 820);
    EXPECT_EQ(s.overview.log.first_line, 19);  // stored back
    EXPECT_FALSE(find_text(p, "Zeile 19"));
    const DrawOp* line20 = find_text(p, "Zeile 20");
    ASSERT_TRUE(line20);
    EXPECT_EQ(line20->rect, (LayoutRect{48, kLogY + 52, 1152 - 48, 16}));
    EXPECT_EQ(line20->font, FontKind::Mono);
    const DrawOp* line30 = find_text(p, "Zeile 30");
    ASSERT_TRUE(line30);
    // Rows are 16 high, and the eleventh lies ten rows below the first.
    EXPECT_EQ(line30->rect.y, kLogY + 52 + 16 * 10);
    EXPECT_EQ(s.overview.log.wheel_rect, (LayoutRect{24, kLogY + 44, 1152, 210}));
    const auto clip = std::ranges::find_if(p.ops(), [](const DrawOp& op) { return op.kind == Kind::PushClip; });
    // Header and body make 44 + 210 = 254. The clip begins 4 below the header and ends at 48 + 202
    // = 250, 4 above the panel's lower edge.
    EXPECT_EQ(clip->rect, (LayoutRect{40, kLogY + 48, 1152 - 32, 202}));
    EXPECT_FLOAT_EQ(s.scrolling.content_height, kLogY + 254 + 24);
}

TEST(ScrollBar, OnlyWhenContentExceedsViewport) {
    WindowState s = state_with_cards(1);
    set_log_lines(s, {"a"});
    RecordingPainter tall;
    paint_page(tall, s, 1200, 820);
    // Thumb and track are both 6 wide, so the colour has to tell them apart.
    const auto thumbs = [](const RecordingPainter& p) {
        return std::ranges::count_if(p.ops(), [](const DrawOp& op) {
            return op.kind == Kind::FillRoundRect && op.rect.width == 6 && op.colour == palette::kMuted;
        });
    };
    EXPECT_EQ(thumbs(tall), 0);
    RecordingPainter small;
    s.scrolling.offset = 1000;  // clamped before drawing
    paint_page(small, s, 1200, 300);
    EXPECT_EQ(s.scrolling.viewport_height, 300);
    // The offset is checked after a second paint at this size, when the viewport and content
    // heights from the first are already stored. It then rests at the largest value that still
    // fills the viewport.
    paint_page(small, s, 1200, 300);
    EXPECT_EQ(s.scrolling.offset, s.scrolling.content_height - 300);
    EXPECT_GE(thumbs(small), 1);
    // The bar does not scroll with the page.
    const auto track = std::ranges::find_if(small.ops(), [](const DrawOp& op) {
        return op.kind == Kind::FillRoundRect && op.rect.width == 6 && op.colour == palette::kButton;
    });
    // The track ends 4 before the window's right edge and keeps its 8 at top and bottom, although
    // the page is scrolled to its end.
    EXPECT_EQ(track->rect, (LayoutRect{1200 - 10, 8, 6, 300 - 16}));
}

TEST(Frame, PageSwitchSlidesTheBody) {
    WindowState s = state_with_cards(1);
    switch_page(s, Page::Settings);
    // The animation is set half way by hand, so the expected offset depends on no clock.
    s.animation.page_switch.current = 0.5f;
    RecordingPainter p;
    paint_page(p, s, 1200, 820);
    // The size belongs to the search: other text on the page may carry the same word.
    const auto heading = std::ranges::find_if(
        p.ops(), [](const DrawOp& op) { return op.kind == Kind::Text && op.text == "Einstellungen" && op.size == 15; });
    ASSERT_NE(heading, p.ops().end());
    EXPECT_EQ(heading->rect.y, 112 + 6);  // 12 × (1 − 0.5) lower
    EXPECT_TRUE(find_text(p, "Temperatur-Alarm und Strompreis"));
    const auto back = std::ranges::find_if(s.pointer.hits,
                                           [](const HitEntry& e) { return e.target == HitTarget{hit_kind::kPage, 0}; });
    EXPECT_NE(back, s.pointer.hits.end());
}

TEST(Frame, LayoutIsTheSameInLayoutUnitsAtEveryScale) {
    PictureOptions options;
    options.width = 1200;
    options.height = 820;
    WindowState at96 = mock_window_state(options);
    options.dpi = 144;
    WindowState at144 = mock_window_state(options);
    RecordingPainter p96(1);
    RecordingPainter p144(1.5f);
    paint_page(p96, at96, 1200, 820);
    // 1800 × 1230 pixels at a scale of 1.5 are the same 1200 × 820 layout units as in the first
    // paint.
    paint_page(p144, at144, 1800, 1230);
    // The count must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(p96.ops().size(), p144.ops().size());
    for (std::size_t i = 0; i < p96.ops().size(); ++i) {
        EXPECT_EQ(p96.ops()[i].rect, p144.ops()[i].rect) << i;
        EXPECT_EQ(p96.ops()[i].text, p144.ops()[i].text) << i;
    }
    EXPECT_EQ(at96.scrolling.content_height, at144.scrolling.content_height);
    EXPECT_TRUE(find_text(p96, "Vorschau mit Attrappen-Daten. Keine echten Messwerte."));
}

TEST(Frame, NarrowHeaderKeepsTitleAndAutostartLabelApart) {
    struct Case {
        float width;
        std::string_view title;
        std::string_view label;
    };
    // "Taktwerk · aktiv: …" takes 209 at size 22; a game's name keeps 40 of its own.
    const Case cases[] = {
        {380, "Taktwerk", kAutostartShortLabel},
        {520, "Taktwerk · aktiv: Spiel Alpha", kAutostartShortLabel},
        {1000, "Taktwerk · aktiv: Spiel Alpha", kAutostartLabel},
    };
    // The title starts at 76, and the label ends 80 before the window's right edge. At 520 the
    // full label would leave 520 − 80 − 182 − 12 − 76 = 170, less than the 209 + 40 a game's name
    // needs, so the short label is taken. At 380 the same sum gives 30, too little even for
    // “Taktwerk” with 8 × 11 = 88.
    for (const Case& c : cases) {
        RecordingPainter p;
        WindowState s = state_with_cards(1);
        s.header.active_game = ActiveGame{"Spiel Alpha", "c:\\spiele\\alpha.exe"};
        paint_page(p, s, c.width, 700);
        const DrawOp* title = find_text(p, c.title);
        const DrawOp* label = find_text(p, c.label);
        ASSERT_TRUE(title) << c.width;
        ASSERT_TRUE(label) << c.width;
        EXPECT_LE(title->rect.x + title->rect.width + 12, label->rect.x) << c.width;
        EXPECT_FLOAT_EQ(label->rect.x + label->rect.width, c.width - 68 - 12) << c.width;
        // The switch stays clickable over its whole label.
        EXPECT_EQ(hit_of(s, hit_kind::kAutostart)->rect,
                  (LayoutRect{c.width - 80 - label->rect.width, 20, label->rect.width + 56, 24}));
    }
}

TEST(CardList, DrawnBelowItsAnchorWithCatcherAndEntries) {
    WindowState s = state_with_cards(2);
    s.cards[1].profiles = {"A.xml", "B.xml"};
    s.cards[1].assigned = 2;
    s.overview.open_card_list = 1;
    // The last two numbers are card and entry. Entry 0 is “(kein Profil)”, so the hovered entry 1
    // is “A.xml” and the assigned 2 is “B.xml”.
    s.pointer.hover = HitTarget{hit_kind::kCardProfileEntry, 0, 1, 1};
    RecordingPainter p;
    // paint_card_list is called without paint_page here, so the painter has to be given the hit
    // list and the hovered target first.
    p.set_hits(&s.pointer.hits, s.pointer.hover);

    s.overview.card_list_anchor = ListAnchor{0, 100, 200, 300};  // another card's field: nothing
    paint_card_list(p, s);
    s.overview.card_list_anchor.reset();
    paint_card_list(p, s);
    EXPECT_TRUE(p.ops().empty());
    EXPECT_TRUE(s.pointer.hits.empty());

    s.overview.card_list_anchor = ListAnchor{1, 100, 200, 300};
    paint_card_list(p, s);
    // One catcher and three entries. The catcher comes first, so the entries win over it where
    // they overlap.
    ASSERT_EQ(s.pointer.hits.size(), 4u);
    EXPECT_EQ(s.pointer.hits[0].target.kind, hit_kind::kListCatcher);
    EXPECT_EQ(s.pointer.hits[0].rect, (LayoutRect{0, 0, 100000, 100000}));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(s.pointer.hits[i + 1].target, (HitTarget{hit_kind::kCardProfileEntry, 0, 1, i}));
        EXPECT_EQ(s.pointer.hits[i + 1].rect, (LayoutRect{100, 244 + 32 * static_cast<float>(i), 300, 32}));
    }
    // The list starts 40 below the anchor's y. Three entries of 32 with 4 above and below make
    // 104, which is why the first entry lies at 244.
    EXPECT_EQ(p.ops()[0].rect, (LayoutRect{100, 240, 300, 104}));
    EXPECT_EQ(p.ops()[0].colour, palette::kOpenList);
    EXPECT_EQ(p.ops()[1].colour, palette::kAccent);
    struct Entry {
        const char* text;
        Argb colour;
        std::optional<Argb> background;
    };
    const Entry entries[] = {{"(kein Profil)", palette::kMuted, std::nullopt},
                             {"A.xml", palette::kText, palette::kHover},
                             {"B.xml", palette::kPaleAccent, palette::kSelectedEntry}};
    for (const Entry& e : entries) {
        const DrawOp* text = find_text(p, e.text);
        ASSERT_TRUE(text) << e.text;
        EXPECT_EQ(text->colour, e.colour) << e.text;
        EXPECT_EQ(text->rect.x, 114) << e.text;
        // A background is matched to its text by y alone, 4 below the top of the text's box.
        // Finding none is a valid result: the plain entry expects it.
        const auto background = std::ranges::find_if(
            p.ops(), [&](const DrawOp& op) { return op.kind == Kind::FillRoundRect && op.rect.y == text->rect.y + 4; });
        EXPECT_EQ(background != p.ops().end() ? std::optional(background->colour) : std::nullopt, e.background)
            << e.text;
    }
    // Drawn last, the list covers what lies under it; beside it the catcher.
    s.pointer.hits.insert(s.pointer.hits.begin(), HitEntry{{hit_kind::kApply}, {90, 250, 100, 36}});
    EXPECT_EQ(hit_test(s.pointer.hits, 120, 260), (HitTarget{hit_kind::kCardProfileEntry, 0, 1, 0}));
    EXPECT_EQ(hit_test(s.pointer.hits, 95, 260)->kind, hit_kind::kListCatcher);
}

}  // namespace
}  // namespace tw
