/*
 * Checks the overview page: how its tiles are arranged and grow, what they say when readings are
 * missing, and the helpers that turn readings and card states into colours, labels and charts.
 * Most tests build a window state, change its readings, run the update step that derives gauges or
 * levels from them, paint the page into a recording painter and search the recorded operations.
 * The update step must come before painting, since the page shows the derived values. Positions
 * and heights are worked out by hand from a tile height of 264, margins of 24 and gaps of 12.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "gui/card_actions.h"
#include "gui/hit_kinds.h"
#include "gui/overview_sections.h"
#include "gui/picture_options.h"
#include "malen/recording_painter.h"
#include "support/painted_page.h"

namespace tw {
namespace {

using Kind = DrawOp::Kind;
using namespace palette;

// Cards with a device id and two profiles, in a window 820 high.
WindowState overview_state(std::size_t count) {
    // The height matters beyond scrolling, as the number of columns depends on it too. With 820
    // and a width of 1200 the page has three columns.
    WindowState s = state_with_cards(count);
    for (CardView& view : s.cards) {
        view.card.dev = "744C";
        view.profiles = {"a.xml", "b.xml"};
    }
    s.scrolling.viewport_height = 820;
    return s;
}

// Recognises a tile by its background, a panel-coloured rectangle with a corner radius of 14. A
// change to either in the painting code makes this list empty. The rectangles come in paint order:
// cards or the panel without a card, then processor, then disks.
std::vector<LayoutRect> tiles(const RecordingPainter& p) {
    std::vector<LayoutRect> found;
    for (const DrawOp& op : p.ops()) {
        if (op.kind == Kind::FillRoundRect && op.colour == kPanel && op.radius == 14) found.push_back(op.rect);
    }
    return found;
}

TEST(OverviewGrid, ColumnsByWindowSize) {
    struct Case {
        float width, height;
        std::size_t columns;
    };
    // The pairs sit on either side of a limit: 1500 and 1499 wide, 700 and 699 wide, and 1200 and
    // 1199 high at a width of 1000. The last pair shows that a window at least 1.2 times as high
    // as wide gets a single column.
    const Case cases[] = {
        {1100, 600, 3},  {600, 800, 1},   {1200, 820, 3}, {1800 / 1.5f, 1230 / 1.5f, 3},
        {1500, 900, 5},  {1499, 900, 3},  {700, 500, 2},  {699, 500, 1},
        {1000, 1200, 1}, {1000, 1199, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(overview_columns(c.width, c.height), c.columns) << c.width << "x" << c.height;
    }
    // Two margins of 24 and two gaps of 12 leave 1028 of 1100 for three columns.
    EXPECT_FLOAT_EQ(overview_column_width(1100, 3), (1100 - 48 - 24) / 3.0f);
}

TEST(OverviewGrid, TilesGrowWithTheirExpansion) {
    for (const float e : {0.0f, 0.3f, 1.0f}) {
        WindowState s = overview_state(1);
        // Current and target are equal and nothing is animating, which holds the section still at
        // a closed, partly open or fully open stage.
        s.animation.sections[0] = {e, e, false};
        RecordingPainter measure;
        const float v = overview_column_width(1200, 3);
        // The details are measured at the width the column will really have, since their height
        // may depend on it.
        const float d = measure_section_details(measure, s, 0, v);
        ASSERT_GT(d, 150);
        RecordingPainter p;
        const float bottom = paint_overview(p, s, 100, 1200);
        const auto rects = tiles(p);
        ASSERT_EQ(rects.size(), 3u);  // card, processor, disks in one row
        for (const LayoutRect& r : rects) {
            // Only the card's section is opened, yet processor and disks must grow with it so that
            // the row stays even. At 0.3 the tile gains three tenths of the details' height.
            EXPECT_FLOAT_EQ(r.height, 264 + d * e) << e;  // the row takes the tallest tile
            EXPECT_FLOAT_EQ(r.y, 100);
            EXPECT_FLOAT_EQ(r.width, v);
        }
        EXPECT_FLOAT_EQ(rects[1].x, 24 + v + 12);
        EXPECT_FLOAT_EQ(bottom, 100 + 264 + d * e + 12);
        // A closed tile does not paint its details at all, so their text is missing from the list
        // and not merely clipped.
        EXPECT_EQ(find_text(p, "Eingestellt: –") != nullptr, e > 0.001f) << e;
    }
}

// Three cards, processor and disks make five tiles in rows of two. Each row takes 264 + 12 = 276,
// so the third starts at 552 and the page ends at 828, with the second place in the last row left
// empty.
TEST(OverviewGrid, RowsOfFiveSectionsInTwoColumns) {
    WindowState s = overview_state(3);
    s.scrolling.viewport_height = 600;
    RecordingPainter p;
    const float bottom = paint_overview(p, s, 0, 800);
    const auto rects = tiles(p);
    ASSERT_EQ(rects.size(), 5u);
    EXPECT_FLOAT_EQ(rects[2].x, 24);
    EXPECT_FLOAT_EQ(rects[2].y, 264 + 12);
    EXPECT_FLOAT_EQ(rects[4].y, 2 * (264 + 12));
    EXPECT_FLOAT_EQ(bottom, 3 * (264 + 12));
}

// With no card a panel of 120 takes the first place. The next tile starts at 100 + 120 + 12 = 232.
TEST(OverviewGrid, WithoutACardThePanelComesFirst) {
    WindowState s = overview_state(0);
    s.card_error = "ADL nicht gefunden (atiadlxx.dll fehlt)";
    RecordingPainter p;
    paint_overview(p, s, 100, 1200);
    const DrawOp* title = find_text(p, "Keine Karte erkannt");
    ASSERT_TRUE(title);
    EXPECT_FLOAT_EQ(title->rect.x, 56);
    EXPECT_FLOAT_EQ(title->rect.y, 124);
    EXPECT_TRUE(find_text(p, s.card_error));
    const auto rects = tiles(p);
    ASSERT_EQ(rects.size(), 3u);  // panel, processor, disks
    EXPECT_FLOAT_EQ(rects[0].height, 120);
    EXPECT_FLOAT_EQ(rects[1].y, 232);
    EXPECT_TRUE(find_text(p, "PROZESSOR & SPEICHER"));

    // Without an error from the driver side the panel falls back to a general explanation.
    s.card_error.clear();
    RecordingPainter q;
    paint_overview(q, s, 100, 1200);
    EXPECT_TRUE(find_text(q,
                          "Es wurde keine AMD-Grafikkarte gefunden. Der Taktwerk funktioniert nur mit AMD-Karten "
                          "und dem AMD-Treiber."));
}

// While a section opens, its buttons are still moving and partly hidden. They take clicks from
// 0.95 on, so 0.9 must register none of them and 1.0 all three.
TEST(OverviewGrid, HalfOpenCardControlsCannotBeClicked) {
    for (const float e : {0.9f, 1.0f}) {
        WindowState s = overview_state(1);
        s.animation.sections[0] = {e, 1, true};
        RecordingPainter p;
        // Has to come before painting, because the hit areas are recorded while the page is
        // painted.
        p.set_hits(&s.pointer.hits, std::nullopt);
        paint_overview(p, s, 0, 1200);
        const bool open = e > 0.95f;
        for (std::uint8_t kind : {hit_kind::kChooseProfile, hit_kind::kProfileField, hit_kind::kEditValues}) {
            const bool found =
                std::ranges::any_of(s.pointer.hits, [&](const HitEntry& h) { return h.target.kind == kind; });
            EXPECT_EQ(found, open) << int(kind) << " bei " << e;
        }
        // The anchor places the list of profiles next to its field. It must be absent as long as
        // the field cannot be clicked.
        EXPECT_EQ(s.overview.card_list_anchor.has_value(), open);
        // The base toggles in any case, and "Weniger" sits on top of it.
        const auto hit = hit_test(s.pointer.hits, 24 + 360 - 60, 218 + 15);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->kind, hit_kind::kSection);
        EXPECT_TRUE(find_text(p, "Weniger"));
    }
}

// Feeds each kind of unusable number: NaN, infinity, a total of zero and sensors that are absent.
// Each must end as a dash or a question mark, never as a printed NaN or a fraction of zero.
TEST(CardTile, MissingReadingsShowDashesAndNeverDivide) {
    WindowState s = overview_state(1);
    SystemSample sample;
    sample.gpu_memory = {{"x", 3.0, std::nan(""), 0, 1, true}};  // total 0: no fill fraction
    sample.cpu_total_pct = std::nan("");
    sample.ram_free_gb = std::numeric_limits<double>::infinity();
    sample.commit_limit_gb = std::nan("");
    s.readings.sample = sample;
    update_gauges(s);
    RecordingPainter p;
    paint_overview(p, s, 0, 1200);
    std::size_t dashes = 0;
    // The font size tells the five large figures of the card from other dashes on the page. The
    // VRAM dash, at size 12, is looked up separately below.
    for (const DrawOp& op : p.ops()) dashes += op.kind == Kind::Text && op.text == "–" && op.size == 16;
    EXPECT_EQ(dashes, 5u);  // clock, memory clock, hotspot, fan, power
    EXPECT_TRUE(find_text(p, "PCIe ?"));
    EXPECT_TRUE(find_text(p, "Noch kein Profil"));
    const DrawOp* vram = nullptr;
    for (const DrawOp& op : p.ops()) {
        if (op.text == "–" && op.size == 12) vram = &op;
    }
    ASSERT_TRUE(vram);
    EXPECT_EQ(vram->align, Align::Far);
    EXPECT_TRUE(find_text(p, "?"));        // CPU figures without a value
    EXPECT_TRUE(find_text(p, "0,0 / ?"));  // commit without its limit
    EXPECT_TRUE(find_text(p, "Kerne: wird gemessen …"));
    const DrawOp* health = find_text(p, "SSD-Zustand: keine Messung (siehe Details)");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->colour, kMuted);
    const DrawOp* temperature = find_text(p, "SSD-Temperatur –");
    ASSERT_TRUE(temperature);
    EXPECT_EQ(temperature->colour, kMuted);
    // Cards are counted from 1 here, while the list in the state starts at 0.
    EXPECT_EQ(hotspot_colour(s, 1), kMuted);

    // A state that has never had a sample says that it is still measuring. That differs from a
    // sample with holes in it, which shows dashes.
    WindowState before = overview_state(1);
    RecordingPainter q;
    paint_overview(q, before, 0, 1200);
    std::size_t measuring = 0;
    for (const DrawOp& op : q.ops()) measuring += op.text == "wird gemessen …";
    EXPECT_EQ(measuring, 2u);  // processor and disks before the first sample
}

// The same empty sample is painted twice, and only the reason is added in between. The reason must
// replace the waiting text in the closed part and in the details.
TEST(ProcessorTile, WithoutCountersItSaysSoInsteadOfMeasuringForever) {
    WindowState s = overview_state(1);
    s.readings.sample = SystemSample{};
    for (std::size_t i = 0; i < s.animation.sections.size(); ++i) toggle_section(s, i);
    // Puts each section at its end position at once, so that the details are painted without
    // stepping the animation.
    for (auto& section : s.animation.sections) section.current = section.target;
    RecordingPainter waiting;
    paint_overview(waiting, s, 0, 1200);
    EXPECT_TRUE(find_text(waiting, "Kerne: wird gemessen …"));
    EXPECT_TRUE(find_text(waiting, "CPU wird gemessen …"));
    s.readings.cpu_unmeasurable = std::string(kCpuCountersMissingReason);
    RecordingPainter missing;
    paint_overview(missing, s, 0, 1200);
    EXPECT_TRUE(find_text(missing, "Kerne: nicht messbar (CPU-Zähler nicht verfügbar)"));
    EXPECT_TRUE(find_text(missing, "CPU nicht messbar (CPU-Zähler nicht verfügbar)"));
    EXPECT_FALSE(find_text(missing, "Kerne: wird gemessen …"));
}

TEST(ProcessorTile, CountersWithoutValuesAreNotMeasurableAfterTheSecondSample) {
    WindowState s = overview_state(1);
    s.readings.sample = SystemSample{};
    // Paints the whole page afresh on each call and returns the first wrapped text that starts
    // with "Kerne", or an empty string if there is none.
    const auto cores_line = [&] {
        RecordingPainter p;
        paint_overview(p, s, 0, 1200);
        const auto found = std::ranges::find_if(
            p.ops(), [](const DrawOp& op) { return op.kind == Kind::WrappedText && op.text.starts_with("Kerne"); });
        return found == p.ops().end() ? std::string() : found->text;
    };
    CpuSample empty;
    empty.no_data = true;
    CpuSample measured;
    measured.processors = {ProcessorLoad{.number = 0, .load_pct = 12}};
    // The first sample cannot hold loads; the second, 5 s later, could have.
    take_cpu_sample(s, empty);
    EXPECT_EQ(cores_line(), "Kerne: keine Werte (Messung läuft)");
    // The second sample without data settles the matter, and a third changes nothing. One empty
    // sample alone still counts as measuring.
    take_cpu_sample(s, empty);
    EXPECT_EQ(cores_line(), "Kerne: nicht messbar (CPU-Zähler liefern keine Werte)");
    take_cpu_sample(s, empty);
    EXPECT_EQ(cores_line(), "Kerne: nicht messbar (CPU-Zähler liefern keine Werte)");
    // Values that arrive after all are shown again.
    take_cpu_sample(s, measured);
    EXPECT_TRUE(s.readings.cpu_unmeasurable.empty());
    EXPECT_EQ(cores_line().find("Kerne: nicht"), std::string::npos);
    // Counters that are missing altogether stay missing.
    s.readings.cpu_unmeasurable = std::string(kCpuCountersMissingReason);
    // Drops the good sample taken above, so that the line rests on the reason alone.
    s.readings.cpu_sample.reset();
    EXPECT_EQ(cores_line(), "Kerne: nicht messbar (CPU-Zähler nicht verfügbar)");
}

// A level is reached at its threshold but left only 3 degrees below it. Red starts at 105 and ends
// at 102, yellow ends at 92. This keeps the colour from flickering when the reading hovers around
// a limit.
TEST(CardTile, HotspotColourWithHysteresis) {
    WindowState s = overview_state(1);
    s.readings.thresholds.gpu = {95, 105};
    GpuSensors sensors;
    sensors.temp_hotspot = 103;
    s.cards[0].sensors = sensors;
    EXPECT_EQ(hotspot_colour(s, 1), kWarning);  // no level stored yet: the thresholds decide
    struct Step {
        int celsius;
        Argb colour;
    };
    // The order of the steps matters, as each builds on the level stored by the one before. 103 is
    // yellow on the way up and red on the way down, and 94 stays green after 92 although 93 was
    // still yellow.
    const Step steps[] = {{103, kWarning}, {105, kAlarm},  {104, kAlarm}, {103, kAlarm},
                          {102, kWarning}, {93, kWarning}, {92, kGood},   {94, kGood}};
    for (const Step& step : steps) {
        s.cards[0].sensors->temp_hotspot = step.celsius;
        update_hotspot_levels(s);  // after every sensor refresh
        EXPECT_EQ(hotspot_colour(s, 1), step.colour) << step.celsius;
    }
    // The figure and its dot take the colour.
    update_gauges(s);
    RecordingPainter p;
    paint_overview(p, s, 0, 1200);
    const DrawOp* figure = find_text(p, "94");
    ASSERT_TRUE(figure);
    EXPECT_EQ(figure->colour, kGood);
}

// Several states can hold at once, and the label follows an order of rank: loading or failed, then
// a locked profile, then a card left alone, and last the profile's own state.
TEST(CardTile, StatusLabels) {
    struct Case {
        CardStatus status;
        ProfileStatus profile;
        const char* label;
        Argb colour;
        const char* detail;
        std::optional<std::string> lock = std::nullopt;
        bool left_alone = false;
    };
    // The status text shows only when an action has left one: with no action, "Text" is ignored.
    // Where a lock or a card left alone has its own reason as well, both are joined by a dash, as
    // in "Text – Grund".
    const Case cases[] = {
        {CardStatus::Loading, {}, "Wird geladen …", kWarning, "Text"},
        {CardStatus::Failed, {ProfileStatus::Kind::Matches}, "Fehler", kAlarm, "Text"},
        {CardStatus::Note, {ProfileStatus::Kind::Matches}, "Profil geladen", kGood, "Text"},
        {CardStatus::None, {ProfileStatus::Kind::Deviates, 3}, "Abweichend (3)", kWarning, ""},
        {CardStatus::None,
         {ProfileStatus::Kind::Error, 0, "DevID passt nicht"},
         "Profil passt nicht",
         kAlarm,
         "DevID passt nicht"},
        {CardStatus::None,
         {},
         "Noch kein Profil",
         kMuted,
         "„Profil wählen …“ – Adrenalin-Profil exportieren (oben „?“ = Anleitung)."},
        // A held-back profile outlasts what an action said, but not a load or its failure.
        {CardStatus::None, {ProfileStatus::Kind::Deviates, 3}, "Gesperrt nach Absturz", kAlarm, "Grund", "Grund"},
        {CardStatus::Done, {ProfileStatus::Kind::Matches}, "Gesperrt nach Absturz", kAlarm, "Text – Grund", "Grund"},
        {CardStatus::Loading, {}, "Wird geladen …", kWarning, "Text", "Grund"},
        {CardStatus::Failed, {}, "Fehler", kAlarm, "Text", "Grund"},
        // Left alone by the tray: says why, after what an action said.
        {CardStatus::None,
         {ProfileStatus::Kind::Deviates, 1},
         "Anderes Programm stellt um",
         kWarning,
         "Ein anderes Programm stellt die Karte immer wieder um. Die Überwachung lädt das Profil erst wieder, wenn es "
         "beendet ist – oder jetzt mit „Wieder laden“.",
         std::nullopt,
         true},
        {CardStatus::Note,
         {ProfileStatus::Kind::Deviates, 1},
         "Anderes Programm stellt um",
         kWarning,
         "Text – Ein anderes Programm stellt die Karte immer wieder um. Die Überwachung lädt das Profil erst wieder, "
         "wenn es beendet ist – oder jetzt mit „Wieder laden“.",
         std::nullopt,
         true},
        {CardStatus::Failed, {}, "Fehler", kAlarm, "Text", std::nullopt, true},
        {CardStatus::None, {ProfileStatus::Kind::Deviates, 1}, "Gesperrt nach Absturz", kAlarm, "Grund", "Grund", true},
    };
    for (const Case& c : cases) {
        // A fresh view for each case, so no lock or status carries over from the one before.
        CardView view;
        view.status = c.status;
        view.status_text = "Text";
        view.profile = c.profile;
        view.lock = c.lock;
        view.left_alone = c.left_alone;
        const CardStatusLabel status = card_status_label(view);
        EXPECT_EQ(status.label, c.label);
        EXPECT_EQ(status.colour, c.colour) << c.label;
        EXPECT_EQ(status.detail, c.detail) << c.label;
    }
}

// The return value tells whether a gauge has to glide. The first reading is taken over at once,
// since there is no earlier value to start from, while a later one moves only the target.
TEST(Gauges, TargetsFollowReadingsAndGoInactiveWithout) {
    WindowState s = overview_state(1);
    GpuSensors sensors;
    sensors.gfx_clock = 2400;
    s.cards[0].sensors = sensors;
    EXPECT_FALSE(update_gauges(s));  // nothing to glide from: jumps
    // Bound by reference, so the checks below see each update of the same gauge.
    const Animated& clock = s.animation.gauges[0][card_gauge::kClock];
    EXPECT_FLOAT_EQ(clock.current, 2400);
    EXPECT_FALSE(clock.animating);

    s.cards[0].sensors->gfx_clock = 2500;
    EXPECT_TRUE(update_gauges(s));
    // The new reading leaves the shown value at 2400. It is the animation step that moves it
    // towards 2500.
    EXPECT_FLOAT_EQ(clock.current, 2400);
    EXPECT_FLOAT_EQ(clock.target, 2500);
    EXPECT_TRUE(animation_step(s, 16));

    s.cards[0].sensors->gfx_clock.reset();
    update_gauges(s);
    EXPECT_TRUE(std::isnan(clock.target));  // inactive: the figure shows "–"
    // No sample was ever set, so the memory gauge has nothing to show from the start.
    EXPECT_TRUE(std::isnan(s.animation.gauges[0][card_gauge::kVramFraction].target));
}

TEST(DiskTile, HealthTemperatureAndChartsFromTheSharedTable) {
    WindowState s = overview_state(0);
    SmartInfo worn;
    worn.kind = SmartKind::WithTemperature;
    worn.model = "SSD A";
    worn.temperature_c = 72;
    worn.percent_used = 85;
    SmartInfo cool = worn;
    cool.model = "SSD B";
    cool.drive_number = 1;
    cool.temperature_c = 40;
    cool.percent_used = 2;
    // The drive in worse condition stands second on purpose. A tile that simply took the first
    // entry would show 40 °C instead of 72.
    s.readings.smart = {cool, worn};
    // Levels are derived here, before painting. 72 lies between the default limits of 70 and 80
    // and is therefore yellow.
    update_drive_levels(s);
    RecordingPainter p;
    paint_overview(p, s, 0, 1200);
    const DrawOp* health = find_text(p, "SSD-Zustand: GELB");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->colour, kWarning);
    const DrawOp* temperature = find_text(p, "SSD-Temperatur 72 °C");
    ASSERT_TRUE(temperature);
    EXPECT_EQ(temperature->colour, kWarning);  // 70/80 by default

    // One character per drive letter. The second letter, E, is charted from the second drive's
    // series, after the charts of the first.
    s.readings.history.drives = "CE";
    const auto charts = disk_charts(s);
    ASSERT_EQ(charts.size(), 3u);
    EXPECT_EQ(charts[0].series, history_series_index("SSD Schreiben"));
    EXPECT_EQ(charts[2].title, "Schreiben E: MB/s");
    EXPECT_EQ(charts[2].series, history_series_index("Platte2 Schreiben"));
    // The card number picks the series, so the second card must not show the history of the first.
    EXPECT_EQ(card_charts(s, 2)[0].series, history_series_index("GPU2 Hotspot"));
    EXPECT_EQ(card_charts(s, 2)[1].series, history_series_index("GPU2 Last"));
}

TEST(Overview, HelpersForNamesAndMemory) {
    struct NameCase {
        const char* in;
        const char* out;
    };
    // Trademark signs, the word CPU and the @ go, and the spaces left behind are closed up.
    // "Processor" in the second name stays, and only its trailing blanks are cut.
    for (const NameCase& c :
         {NameCase{"Intel(R) Core(TM) i7-8700K CPU @ 3.70GHz", "Intel Core i7-8700K 3.70GHz"},
          NameCase{"AMD Ryzen 9 7950X 16-Core Processor  ", "AMD Ryzen 9 7950X 16-Core Processor"}, NameCase{"", ""}}) {
        EXPECT_EQ(clean_cpu_name(c.in), c.out);
    }
    SystemSample sample;
    sample.gpu_memory = {{"iGPU", 0.5, 0, 0, 0, false}, {"dGPU", 8, 0, 16, 0, false}};
    EXPECT_EQ(card_memory(sample, 2)->label, "dGPU");  // none matched: by position
    sample.gpu_memory[0].matched = true;
    sample.gpu_memory[0].card_number = 2;
    EXPECT_EQ(card_memory(sample, 2)->label, "iGPU");
    // Once one entry is matched to a card, position no longer counts. Card 1 gets nothing rather
    // than the figures of card 2.
    EXPECT_FALSE(card_memory(sample, 1));
}

// Card indices start at 0 here, so with two cards index 5 is out of range and opens nothing.
// Toggling the same card twice closes its list again.
TEST(CardActions, ListChoiceAndTexts) {
    WindowState s = overview_state(2);
    toggle_card_list(s, 1);
    EXPECT_EQ(s.overview.open_card_list, 1u);
    toggle_card_list(s, 1);
    EXPECT_FALSE(s.overview.open_card_list);
    toggle_card_list(s, 5);
    EXPECT_FALSE(s.overview.open_card_list);

    s.overview.open_card_list = 0;
    // Entry 0 removes the assignment and therefore carries no file. The profiles follow from 1, so
    // entry 2 is "b.xml", and entry 3 is past the end and gives no choice at all. Taking a choice
    // also closes the list.
    const auto remove = take_list_choice(s, 0, 0);
    EXPECT_FALSE(s.overview.open_card_list);
    ASSERT_TRUE(remove);
    EXPECT_FALSE(remove->file);
    EXPECT_EQ(take_list_choice(s, 0, 2)->file, "b.xml");
    EXPECT_FALSE(take_list_choice(s, 0, 3));
    EXPECT_FALSE(take_list_choice(s, 2, 1));

    // The ids are compared without regard to case, so "744c" fits "744C" and there is no refusal.
    EXPECT_FALSE(other_card_refusal("a.xml", "744c", "744C"));
    EXPECT_EQ(other_card_refusal("a.xml", "73BF", "744C"),
              "„a.xml“ ist für eine andere Karte (DevID 73BF statt 744C).\nNicht zugeordnet.");
    EXPECT_EQ(assigned_status("a.xml", {}), "Profil zugeordnet: a.xml");
    EXPECT_EQ(assigned_status("a.xml", {"eins", "zwei"}), "Profil zugeordnet: a.xml (Hinweis: eins; zwei)");
    s.cards[0].card.link_width = 16;
    EXPECT_EQ(chooser_title(s.cards[0].card, 1), "Adrenalin-Profil für GPU 1 · Bus 3 · PCIe x16 wählen");
}

// Guards the mock state used for pictures: it has to keep showing the rare states, such as a lock,
// a hot card and missing sensors, or the pictures would no longer cover them.
TEST(MockState, ShowsEveryTileState) {
    PictureOptions options;
    options.width = 1200;
    options.height = 820;
    options.all_details = true;
    WindowState s = mock_window_state(options);
    EXPECT_EQ(hotspot_colour(s, 2), kAlarm);  // the hot card
    EXPECT_EQ(hotspot_colour(s, 1), kGood);
    EXPECT_EQ(hotspot_colour(s, 3), kMuted);  // no hotspot sensor
    // Being far higher than wide, the window drops to one column, and tiles further down still
    // count as visible. Charts outside the viewport are not painted, so their texts would be
    // missed.
    s.scrolling.viewport_height = 5000;       // the whole page in view, in one column
    RecordingPainter p;
    paint_overview(p, s, 0, 1200);
    for (const char* text : {"Profil geladen", "Gesperrt nach Absturz", "Wieder freigeben", "Noch kein Profil",
                             "Treiber-Neustarts: 2 heute, zuletzt 15:52 (3,1 s bis neu geladen)", "SSD-Zustand: GELB",
                             "noch keine Daten (Treiber liefert keine Last)", "Attrappe USB-SSD 2 TB · USB",
                             "von der USB-Brücke nicht geliefert (kein NVMe-Log)", "Schreiben E: MB/s",
                             "Taktwerk im Hintergrund: < 0,01 % CPU · 3,4 MB"}) {
        EXPECT_TRUE(find_text(p, text)) << text;
    }
    // Colour and height together single out the bar, since red is used for texts and dots as well.
    const auto red_bar = std::ranges::find_if(p.ops(), [](const DrawOp& op) {
        return op.kind == Kind::FillRoundRect && op.colour == kAlarm && op.rect.height == 8;
    });
    EXPECT_NE(red_bar, p.ops().end());  // the nearly full VRAM bar
}

}  // namespace
}  // namespace tw
