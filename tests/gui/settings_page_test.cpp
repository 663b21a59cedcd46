/*
 * Covers the settings page from loading the store to writing it back. load_settings_page fills a
 * draft in the WindowState, steps and typed keys change that draft, and save_settings_page checks
 * it and hands a new store to a write function, which here is a lambda that captures or refuses
 * it. The values in use, such as readings.thresholds, follow a successful write but not a refused
 * one. The last test paints the page into a RecordingPainter and searches the recorded operations
 * and hit areas.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "gui/hit_kinds.h"
#include "gui/overview_sections.h"
#include "gui/page_frame.h"
#include "gui/settings_page.h"
#include "malen/recording_painter.h"
#include "support/painted_page.h"

namespace tw {
namespace {

using Map = SettingsStore::Map;

// The store as the window would leave it after the user's steps and "Übernehmen".
struct Outcome {
    Map written;  // empty when nothing was written
    StatusMessage status;
    bool unsaved = false;
};

// Runs one load, edit and save round on a fresh window state. The same map serves as the store
// loaded and the store saved over, so keys the page does not own have to come through from it.
// When the save refuses the draft, the write function is not called and written stays empty.
Outcome save_after(const Map& before, const std::function<void(WindowState&)>& steps,
                   const std::vector<SmartInfo>& drives = {}) {
    WindowState s;
    // The drives go in first, because SSD steps start from the limits they name.
    s.readings.smart = drives;
    load_settings_page(s, SettingsStore(before));
    steps(s);
    Outcome out;
    save_settings_page(s, SettingsStore(before), [&](const SettingsStore& store) -> Status {
        out.written = store.values();
        return {};
    });
    out.status = s.settings_page.status;
    out.unsaved = settings_unsaved(s);
    return out;
}

// Feeds the keys one at a time through price_char, whose filtering is bypassed when price_text is
// set directly.
void type(WindowState& s, std::u32string_view keys) {
    for (char32_t key : keys) price_char(s, key);
}

SmartInfo drive_with_limits(double warning, double critical) {
    SmartInfo drive;
    drive.has_limits = true;
    drive.warning_limit_c = warning;
    drive.critical_limit_c = critical;
    return drive;
}

// A key the settings page does not own. Saving and factory reset both have to leave it in the
// store.
const Map kAssignment = {{"SUBSYS_0E3A1DA2|6&2D6C6E6&0&00000019", "genau.xml"}};
const std::string kSaved =
    "Gespeichert. Das Fenster zeigt die neuen Werte sofort, der Tray ab seinem nächsten Takt (höchstens 30 s).";

TEST(SettingsPage, PriceTextsBecomeTheStoredPriceOrTheirError) {
    struct Case {
        const char* field;
        const char* stored;  // nullptr: key removed
        const char* error;   // nullptr: saved
    };
    // Comma and point both work, spaces and € are dropped, and the price is stored to four
    // decimals: 0.123456 becomes 0,1235. At that precision 0,00004 would be 0, and it is refused
    // like a plain 0. A field with nothing left in it means no price, so the key goes away.
    const Case cases[] = {
        {"0,3187 €", "0,3187", nullptr},
        {" 0,25 ", "0,25", nullptr},
        {"0.123456", "0,1235", nullptr},
        {"", nullptr, nullptr},
        {" € ", nullptr, nullptr},
        {"6", nullptr, "Strompreis 6 € je kWh ist unplausibel hoch (höchstens 5)."},
        {"0,00004", nullptr, "Strompreis muss größer als 0 sein (leer = kein €)."},
        {"0", nullptr, "Strompreis muss größer als 0 sein (leer = kein €)."},
        {"zwei", nullptr, "Strompreis „zwei“ ist keine Zahl (Beispiel 0,3187)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        Map before = kAssignment;
        before["STROMPREIS"] = "0,4";
        const Outcome out = save_after(before, [&](WindowState& s) { s.settings_page.draft.price_text = c.field; });
        if (c.error) {
            // Any write would carry at least the assignment key, so an empty map proves that none
            // took place.
            EXPECT_TRUE(out.written.empty());
            EXPECT_EQ(out.status.text, c.error);
            EXPECT_EQ(out.status.kind, StatusMessage::Kind::Error);
            EXPECT_TRUE(out.unsaved);
            continue;
        }
        EXPECT_EQ(out.status.text, kSaved);
        EXPECT_FALSE(out.unsaved);
        EXPECT_EQ(out.written.at("SUBSYS_0E3A1DA2|6&2D6C6E6&0&00000019"), "genau.xml");
        EXPECT_EQ(out.written.contains("STROMPREIS"), c.stored != nullptr);
        if (c.stored) {
            EXPECT_EQ(out.written.at("STROMPREIS"), c.stored);
        }
    }
}

TEST(SettingsPage, TypedPriceIsSavedWithEnter) {
    // The second comma is not taken, which leaves the text 1,23.
    const Outcome out = save_after({}, [](WindowState& s) { type(s, U"1,2,3"); });
    EXPECT_EQ(out.written.at("STROMPREIS"), "1,23");
    // The thresholds are written in full even when only the price changed.
    EXPECT_EQ(out.written.at("ALARM_GPU_GELB"), "95");
    EXPECT_EQ(out.written.at("ALARM_CPU_ROT"), "98");
    EXPECT_FALSE(out.written.contains("ALARM_SSD_GELB"));
}

TEST(SettingsPage, LoadingFallsBackPairwiseAndShowsThePrice) {
    WindowState s;
    // A pair out of order is dropped as a whole: CPU 99 over 98 gives 90/98. A lone value is
    // joined by the default of its partner, so GPU yellow 95.5 gets red 105 and SSD red 85 gets
    // yellow 70. One SSD key is enough for own_ssd.
    load_settings_page(s, SettingsStore(Map{{"ALARM_CPU_GELB", "99"},
                                            {"ALARM_CPU_ROT", "98"},
                                            {"ALARM_GPU_GELB", "95.5"},
                                            {"ALARM_SSD_ROT", "85"},
                                            {"STROMPREIS", "0,30"}}));
    EXPECT_EQ(s.settings_page.draft.thresholds.cpu, (ThresholdPair{90, 98}));
    EXPECT_EQ(s.settings_page.draft.thresholds.gpu, (ThresholdPair{95.5, 105}));
    EXPECT_TRUE(s.settings_page.draft.thresholds.own_ssd);
    EXPECT_EQ(s.settings_page.draft.thresholds.ssd, (ThresholdPair{70, 85}));
    EXPECT_EQ(s.settings_page.draft.price_text, "0,3");
    EXPECT_FALSE(settings_unsaved(s));
}

TEST(SettingsPage, StepsClampAndTheOrderIsCheckedOnlyOnSave) {
    // GPU yellow stepped up to red: accepted while editing, refused on saving.
    Outcome out = save_after({}, [](WindowState& s) {
        // Rows count yellow before red: GPU 0 and 1, CPU 2 and 3, SSD 4 and 5. One step is 1
        // degree, so ten take GPU yellow from 95 to 105, level with red.
        for (int i = 0; i < 10; ++i) step_threshold(s, 0, true);
        EXPECT_EQ(s.settings_page.draft.thresholds.gpu.yellow, 105);
        EXPECT_TRUE(settings_unsaved(s));
    });
    EXPECT_TRUE(out.written.empty());
    EXPECT_EQ(out.status.text, "GPU: Gelb muss unter Rot liegen.");

    // 97 + 1 meets the default red of 98; equal is already refused.
    out = save_after(Map{{"ALARM_CPU_GELB", "97"}}, [](WindowState& s) { step_threshold(s, 2, true); });
    EXPECT_EQ(out.status.text, "CPU: Gelb muss unter Rot liegen.");

    // Ranges: GPU up to 130, CPU up to 110, SSD down to 30; a step lands on the edge.
    out = save_after({}, [](WindowState& s) {
        // Unclamped, the three loops would end at 105 + 40 = 145, 98 + 40 = 138 and 70 - 60 = 10.
        for (int i = 0; i < 40; ++i) step_threshold(s, 1, true);
        for (int i = 0; i < 40; ++i) step_threshold(s, 3, true);
        for (int i = 0; i < 60; ++i) step_threshold(s, 4, false);
    });
    EXPECT_EQ(out.written.at("ALARM_GPU_ROT"), "130");
    EXPECT_EQ(out.written.at("ALARM_CPU_ROT"), "110");
    EXPECT_EQ(out.written.at("ALARM_SSD_GELB"), "30");
}

TEST(SettingsPage, SsdThresholdsStartFromTheDiskAndGoBackToIt) {
    // The first drive has no limits and is passed over, so the 70/85 of the second count. The
    // first step copies that pair into own thresholds and moves yellow to 71, which is why the
    // untouched red is written as well.
    const std::vector<SmartInfo> drives = {SmartInfo{}, drive_with_limits(70, 85)};
    Outcome out = save_after(kAssignment, [](WindowState& s) { step_threshold(s, 4, true); }, drives);
    EXPECT_EQ(out.written.at("ALARM_SSD_GELB"), "71");
    EXPECT_EQ(out.written.at("ALARM_SSD_ROT"), "85");

    // The map passed in is the one inside out. It stays intact during the call, since out is
    // assigned after save_after returns.
    out = save_after(
        out.written,
        [](WindowState& s) {
            use_disk_limits(s);
            EXPECT_TRUE(settings_unsaved(s));
        },
        drives);
    EXPECT_FALSE(out.written.contains("ALARM_SSD_GELB"));
    EXPECT_FALSE(out.written.contains("ALARM_SSD_ROT"));
    EXPECT_EQ(out.status.text, kSaved);

    // Without a disk that names sensible limits the own pair starts at 70/80.
    out = save_after({}, [](WindowState& s) { step_threshold(s, 5, false); }, {drive_with_limits(90, 80)});
    // A warning limit of 90 above a critical one of 80 is out of order, so the disk does not
    // count; red goes from 80 to 79.
    EXPECT_EQ(out.written.at("ALARM_SSD_GELB"), "70");
    EXPECT_EQ(out.written.at("ALARM_SSD_ROT"), "79");
}

TEST(SettingsPage, FactoryResetAndFailedWrites) {
    Map before = kAssignment;
    before["ALARM_GPU_GELB"] = "90";
    before["ALARM_SSD_ROT"] = "77";
    before["STROMPREIS"] = "0,3";
    WindowState s;
    load_settings_page(s, SettingsStore(before));
    step_threshold(s, 1, false);

    Map written;
    reset_settings_page(s, SettingsStore(before), [&](const SettingsStore& store) -> Status {
        written = store.values();
        return {};
    });
    // Thresholds and price are removed rather than written as defaults; the assignment stays.
    EXPECT_EQ(written, kAssignment);
    EXPECT_EQ(s.settings_page.status.text, "Werkseinstellung gespeichert.");
    EXPECT_EQ(s.readings.thresholds, AlarmThresholds{});
    EXPECT_FALSE(s.header.price_per_kwh);
    EXPECT_FALSE(settings_unsaved(s));

    // A refused write keeps the working copy and its changes.
    step_threshold(s, 0, false);
    const auto refuse = [](const SettingsStore&) -> Status { return fail("Zugriff verweigert"); };
    // The draft keeps 94 while the thresholds in use stay at 95, so a second try needs no new
    // input.
    save_settings_page(s, SettingsStore(before), refuse);
    EXPECT_EQ(s.settings_page.status.text, "Nicht gespeichert: Zugriff verweigert");
    EXPECT_EQ(s.settings_page.status.kind, StatusMessage::Kind::Error);
    EXPECT_TRUE(settings_unsaved(s));
    EXPECT_EQ(s.settings_page.draft.thresholds.gpu.yellow, 94);
    EXPECT_EQ(s.readings.thresholds.gpu.yellow, 95);  // the colours keep what the store holds
    reset_settings_page(s, SettingsStore(before), refuse);
    EXPECT_EQ(s.settings_page.status.text, "Nicht gespeichert: Zugriff verweigert");
}

TEST(SettingsPage, SavingRecoloursTheHotspotAtOnce) {
    WindowState s = make_window_state({}, 1);
    s.cards.resize(1);
    s.cards[0].sensors = GpuSensors{};
    s.cards[0].sensors->temp_hotspot = 100;
    load_settings_page(s, SettingsStore{});
    update_hotspot_levels(s);
    EXPECT_EQ(hotspot_colour(s, 1), palette::kWarning);
    for (int i = 0; i < 5; ++i) step_threshold(s, 1, false);  // red 105 -> 100
    // update_hotspot_levels is not called again: the save itself has to regrade the hotspot. The
    // reading of 100 lay between 95 and 105 before; with red at 100 it is already an alarm.
    save_settings_page(s, SettingsStore{}, [](const SettingsStore&) -> Status { return {}; });
    EXPECT_EQ(hotspot_colour(s, 1), palette::kAlarm);
}

TEST(SettingsPage, DrawsRowsDiskLimitsAndTheUnsavedMark) {
    WindowState s = make_window_state({}, 0);
    s.page = Page::Settings;
    s.readings.smart = {drive_with_limits(65, 75)};
    load_settings_page(s, SettingsStore(Map{{"STROMPREIS", "0,3187"}}));
    RecordingPainter p;
    paint_page(p, s, 1200, 820);

    // Six rows of "−" and "+", each pair 144 apart, rows 34 apart.
    std::vector<HitEntry> steps;
    std::ranges::copy_if(s.pointer.hits, std::back_inserter(steps),
                         [](const HitEntry& e) { return e.target.kind == hit_kind::kThresholdStep; });
    ASSERT_EQ(steps.size(), 12u);
    // Hit areas come in painting order, minus then plus, row by row: 0 and 1 share a row, and 2
    // opens the next.
    EXPECT_FLOAT_EQ(steps[0].rect.x, 220 + 40);
    EXPECT_FLOAT_EQ(steps[1].rect.x - steps[0].rect.x, 144);
    EXPECT_FLOAT_EQ(steps[2].rect.y - steps[0].rect.y, 34);
    // Without own SSD thresholds the disk's limits are shown, muted.
    const DrawOp* disk_unit = find_text(p, "°C · Grenze der Platte");
    ASSERT_TRUE(disk_unit);
    const DrawOp* yellow = find_text(p, "65");
    ASSERT_TRUE(yellow);
    EXPECT_EQ(yellow->colour, palette::kSecondaryText);
    EXPECT_TRUE(find_text(p, "0,3187"));
    EXPECT_TRUE(find_text(p, "Temperatur-Alarm und Strompreis"));
    EXPECT_FALSE(find_text(p, "Grenzen der Platte"));

    // A step makes own thresholds, offers the way back and marks the page.
    step_threshold(s, 4, true);
    s.settings_page.editing_price = true;
    // Without this the searches below could find operations of the first painting.
    p.clear();
    paint_page(p, s, 1200, 820);
    EXPECT_TRUE(find_text(p, "Ungespeicherte Änderungen"));
    EXPECT_TRUE(find_text(p, "Grenzen der Platte"));
    EXPECT_EQ(find_text(p, "66")->colour, palette::kText);
    const bool caret = std::ranges::any_of(p.ops(), [](const DrawOp& op) {
        return op.kind == DrawOp::Kind::Line && op.colour == palette::kAccent && op.rect.height == 20;
    });
    EXPECT_TRUE(caret);
    // The panel is as high as its content: the status hint ends inside it.
    const DrawOp* hint = find_text(p,
                                   "Gelb und Rot färben Karte und Tray-Symbol; Windows meldet nur einen Wechsel "
                                   "(Hysterese 3 °C). Enter im Preisfeld übernimmt.");
    ASSERT_TRUE(hint);
    // Takes the first panel-coloured box that starts below y = 100. The hint must end inside it
    // with no more than 20 left beneath, so the panel neither cuts the text nor trails empty
    // space.
    const auto panel = std::ranges::find_if(p.ops(), [](const DrawOp& op) {
        return op.kind == DrawOp::Kind::FillRoundRect && op.colour == palette::kPanel && op.rect.y > 100;
    });
    ASSERT_NE(panel, p.ops().end());
    EXPECT_LE(hint->rect.y + hint->rect.height, panel->rect.y + panel->rect.height);
    EXPECT_GE(hint->rect.y + hint->rect.height, panel->rect.y + panel->rect.height - 20);
}

}  // namespace
}  // namespace tw
