/*
 * Checks the window's logic on plain WindowState values, with literal coordinates, times and maps
 * in place of a real window. Pointer tests fill the hit list by hand and ask what lies under a
 * client pixel. Scroll, wheel, animation and page tests change the same state through free
 * functions and then read its fields back. Placement tests pass key/value maps through storing,
 * serializing, parsing and the final fit to a work area. The remaining tests cover functions that
 * take their whole input as arguments, mostly as tables of cases.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/settings_store.h"
#include "gui/hit_kinds.h"
#include "gui/window_state.h"

namespace tw {
namespace {

TEST(HitModel, LastEntryWinsAndEdges) {
    WindowState s;
    // Rectangles are x, y, width, height, and a later entry lies on top of an earlier one. The
    // last entry covers x from 50 up to 80 and y from 20 up to 30, with the far edges excluded.
    s.pointer.hits = {{{hit_kind::kRefresh}, {10, 10, 100, 40}},
                      {{hit_kind::kListCatcher}, {0, 0, 100000, 100000}},
                      {{17, 0, 1, 2}, {50, 20, 30, 10}}};
    struct Case {
        float x, y;
        std::uint8_t kind;
    };
    const Case cases[] = {{55, 25, 17},                      // on top of everything
                          {50, 20, 17},                      // left and top edge inside
                          {80, 25, hit_kind::kListCatcher},  // right edge outside
                          {55, 30, hit_kind::kListCatcher},  // bottom edge outside
                          {12, 12, hit_kind::kListCatcher}};
    for (const Case& c : cases) {
        const auto hit = hit_test_client(s, c.x, c.y);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->kind, c.kind) << c.x << "," << c.y;
    }
    // Leaves only the refresh button. With the catcher still in the list, a point just outside the
    // button would hit the catcher instead of nothing.
    s.pointer.hits.resize(1);
    // The button spans 10 + 100, so x = 110 is the first position outside, while 109.9 is still
    // inside.
    EXPECT_FALSE(hit_test_client(s, 110, 10));
    EXPECT_EQ(hit_test_client(s, 109.9f, 49.9f)->kind, hit_kind::kRefresh);
}

TEST(HitModel, ClientPixelsToLayoutUnits) {
    WindowState s;
    s.scale = 1.5f;
    s.scrolling.offset = 100;
    s.pointer.hits = {{{hit_kind::kHelp}, {24, 164, 44, 36}}};
    // (24 · 1.5, (164 − 100) · 1.5) is the button's top-left corner.
    EXPECT_TRUE(hit_test_client(s, 36, 96));
    // A pixel is divided by the scale before the scroll offset is added to y: 35.9 / 1.5 is about
    // 23.93, just left of 24, and 95.9 / 1.5 + 100 is about 163.93, just above 164.
    EXPECT_FALSE(hit_test_client(s, 35.9f, 96));
    EXPECT_FALSE(hit_test_client(s, 36, 95.9f));
}

// The catcher spans the whole page, so it may count as a hover target only while a card list is
// open.
TEST(HitModel, CatcherIsNoHoverWithoutOpenCardList) {
    WindowState s;
    s.pointer.hits = {{{hit_kind::kListCatcher}, {0, 0, 100000, 100000}}};
    EXPECT_FALSE(hover_target(s, 5, 5));
    // Card index 0 is a valid open list. The check must ask whether a value is present, not
    // whether it is non-zero.
    s.overview.open_card_list = 0;
    EXPECT_TRUE(hover_target(s, 5, 5));
}

TEST(Scrolling, ClampsAndWheel) {
    WindowState s;
    // The largest offset is content minus viewport, here 1000 - 600 = 400. One wheel notch of 120
    // moves the page by 48.
    s.scrolling.content_height = 1000;
    s.scrolling.viewport_height = 600;
    scroll_by(s, -50);
    EXPECT_EQ(s.scrolling.offset, 0);
    EXPECT_TRUE(wheel(s, 10, 10, -120));  // towards the user: down the page
    EXPECT_EQ(s.scrolling.offset, 48);
    scroll_by(s, 1000);
    EXPECT_EQ(s.scrolling.offset, 400);
    // The result tells whether anything moved, so a notch against the end of the page returns
    // false.
    EXPECT_FALSE(wheel(s, 10, 10, -240));  // already at the end
    // Content shorter than the viewport would give a limit of 300 - 600 = -300. The limit must
    // stop at 0, or the page would end up at a negative offset.
    s.scrolling.content_height = 300;
    scroll_to(s, 50);
    EXPECT_EQ(s.scrolling.offset, 0);
}

TEST(Scrolling, WheelOverExpandedLogMovesItsLines) {
    WindowState s;
    s.scrolling.content_height = 2000;
    s.scrolling.viewport_height = 500;
    s.scrolling.offset = 100;
    s.overview.log.expanded = true;
    // The rectangle is in page coordinates, covering y from 300 up to 510, so the scroll offset
    // has to be added to the pointer before the comparison.
    s.overview.log.wheel_rect = LayoutRect{24, 300, 900, 210};
    EXPECT_TRUE(wheel(s, 30, 250, -120));  // y 250 + scroll 100 = 350
    EXPECT_EQ(s.overview.log.first_line, 3);
    EXPECT_EQ(s.scrolling.offset, 100);
    EXPECT_TRUE(wheel(s, 30, 250, 240));
    EXPECT_EQ(s.overview.log.first_line, 0);
    // 150 + 100 = 250 lies above the log's top edge at 300, so the page takes the notch and moves
    // from 100 to 148.
    EXPECT_TRUE(wheel(s, 30, 150, -120));  // outside: the page
    EXPECT_EQ(s.scrolling.offset, 148);
    // A collapsed log no longer takes the wheel even though its old rectangle is still set. The
    // same pointer position now scrolls the page.
    s.overview.log.expanded = false;
    EXPECT_TRUE(wheel(s, 30, 250, -120));
    EXPECT_EQ(s.overview.log.first_line, 0);
}

TEST(Animation, SettlesExactlyAtTarget) {
    WindowState s = make_window_state({}, 1);
    s.animation.page_switch = {0, 1, true};
    s.animation.sections[0] = {0, 1, true};
    // A section whose current value is NaN must be skipped. It could never reach its target, and
    // if it counted as running the loop below would not end by itself.
    s.animation.sections[1] = {std::nanf(""), 1, true};
    double t = 1000;
    int steps = 0;
    // The step cap keeps a value that never settles from hanging the test; the upper bound on
    // steps then fails instead.
    while (animation_step(s, t) && steps < 1000) {
        t += 16;
        ++steps;
    }
    EXPECT_GT(steps, 5);
    EXPECT_LT(steps, 60);
    // Exact comparison on purpose: an exponential approach alone leaves a remainder, so the last
    // step has to set the target value itself.
    EXPECT_EQ(s.animation.page_switch.current, 1.0f);
    EXPECT_FALSE(s.animation.page_switch.animating);
    EXPECT_EQ(s.animation.sections[0].current, 1.0f);
    EXPECT_TRUE(std::isnan(s.animation.sections[1].current));  // left alone
}

TEST(Animation, FirstStepAndLongPause) {
    WindowState s;
    s.animation.page_switch = {0, 1, true};
    EXPECT_TRUE(animation_step(s, 5000));  // no previous tick: 16 ms
    // The value covers 1 - exp(-dt / 60) of the remaining way, about 0.234 for the assumed 16 ms.
    EXPECT_NEAR(s.animation.page_switch.current, 1 - std::exp(-16.0 / 60.0), 1e-5);
    // The call that reaches the target already returns false, so true means that more steps are
    // needed.
    EXPECT_FALSE(animation_step(s, 10000));  // after 5 s it has arrived
    EXPECT_EQ(s.animation.page_switch.current, 1.0f);
}

TEST(Sections, FromUiStateAndToggle) {
    // Two cards give four sections. Only the value "1" opens one; other text such as "ja" and a
    // missing key, here DETAIL_1, both mean closed.
    WindowState s = make_window_state({{"DETAIL_0", "1"}, {"DETAIL_2", "ja"}, {"DETAIL_3", "1"}}, 2);
    ASSERT_EQ(s.animation.sections.size(), 4u);
    EXPECT_TRUE(section_expanded(s, 0));
    EXPECT_FALSE(section_expanded(s, 2));
    EXPECT_TRUE(section_expanded(s, 3));
    toggle_section(s, 0);
    // The section counts as closed at once, while its animation is still running. Saving in the
    // middle of an animation therefore stores the new choice.
    EXPECT_FALSE(section_expanded(s, 0));
    EXPECT_TRUE(s.animation.sections[0].animating);
    // Keys that do not belong to the sections, such as the last monitor, must survive the merge.
    // The output is sorted by key and ends each line with CR LF.
    const auto saved = ui_state_to_save({{"LETZTER_MONITOR", "1024x768@0,0"}}, s);
    EXPECT_EQ(serialize_window_state(saved),
              "DETAIL_0=0\r\nDETAIL_1=0\r\nDETAIL_2=0\r\nDETAIL_3=1\r\nLETZTER_MONITOR=1024x768@0,0\r\n");
}

TEST(PageSwitch, SameButtonGoesBackToOverview) {
    WindowState s;
    // Scroll offset and open list belong to the page being left, so the switch has to clear both
    // before the new page is shown.
    s.scrolling.offset = 300;
    s.overview.open_card_list = 1;
    switch_page(s, Page::Settings);
    EXPECT_EQ(s.page, Page::Settings);
    EXPECT_EQ(s.scrolling.offset, 0);
    EXPECT_FALSE(s.overview.open_card_list);
    EXPECT_EQ(s.animation.page_switch.current, 0);
    EXPECT_TRUE(s.animation.page_switch.animating);
    // Asking for the page that is already shown leads back to the overview.
    switch_page(s, Page::Settings);
    EXPECT_EQ(s.page, Page::Overview);
}

TEST(PriceInput, KeysAndLimits) {
    struct Case {
        std::u32string keys;
        const char* text;
    };
    // A dot becomes a comma, a second separator is dropped while its digits stay, and the text
    // stops at eight characters: "0.3187999" loses its last 9. Backspace on empty text does
    // nothing.
    const Case cases[] = {
        {U"12.5", "12,5"}, {U"1,2,3", "1,23"}, {U"0.3187999", "0,318799"}, {U"123456789", "12345678"}, {U"a1-b", "1"},
        {U"12\b3", "13"},  {U"\b\b", ""},      {U"1.2.", "1,2"},
    };
    for (const Case& c : cases) {
        WindowState s;
        for (char32_t key : c.keys) price_char(s, key);
        EXPECT_EQ(s.settings_page.draft.price_text, c.text);
    }
    WindowState s;
    EXPECT_EQ(price_char(s, U'x'), PriceKey::Refused);
    // Enter and Escape are reported to the caller through the result, separately from refused
    // characters.
    EXPECT_EQ(price_char(s, U'\r'), PriceKey::Commit);
    EXPECT_EQ(price_char(s, 0x1B), PriceKey::Cancel);
}

TEST(Placement, SavedRectangleOnlyWhereAScreenIs) {
    // LETZTER_MONITOR holds size@origin, and that value completes the FENSTER_ key under which the
    // window's x, y, width and height are stored.
    const std::vector<ScreenRect> monitors = {{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}};
    const std::map<std::string, std::string> known = {{"LETZTER_MONITOR", "2560x1440@1920,0"},
                                                      {"FENSTER_2560x1440@1920,0", "2000,100,1200,820"}};
    EXPECT_EQ(saved_placement(known, monitors), (ScreenRect{2000, 100, 1200, 820}));
    // The key names a monitor that is gone, but the rectangle is on one.
    const std::map<std::string, std::string> moved = {{"LETZTER_MONITOR", "1280x1024@0,0"},
                                                      {"FENSTER_1280x1024@0,0", "50,60,800,600"}};
    EXPECT_EQ(saved_placement(moved, monitors), (ScreenRect{50, 60, 800, 600}));
    // Gone and off every screen (undocked): the default placement.
    const std::map<std::string, std::string> gone = {{"LETZTER_MONITOR", "1920x1080@-1920,0"},
                                                     {"FENSTER_1920x1080@-1920,0", "-1800,100,1200,820"}};
    EXPECT_FALSE(saved_placement(gone, monitors));

    // Exactly four whole numbers are required, and a width or height of 99 is too small. Anything
    // else counts as no saved placement.
    const char* malformed[] = {"10,10,800", "10,10,800,600,5", "10,10,99,600", "10,10,800,99", "a,10,800,600",
                               "",          "10,,800,600"};
    for (const char* value : malformed) {
        EXPECT_FALSE(
            saved_placement({{"LETZTER_MONITOR", "1920x1080@0,0"}, {"FENSTER_1920x1080@0,0", value}}, monitors))
            << value;
    }
    // Without LETZTER_MONITOR there is no way to choose a FENSTER_ key, so a valid rectangle alone
    // is not used.
    EXPECT_FALSE(saved_placement({{"FENSTER_1920x1080@0,0", "10,10,800,600"}}, monitors));
}

TEST(Placement, StoreAndReadBackThroughTheFile) {
    std::map<std::string, std::string> map;
    // The monitor comes first and forms the key, the window second and forms the value. Negative
    // origins, from a monitor left of the first, must survive the round trip.
    store_placement(map, {-1920, 0, 1920, 1080}, {-1800, 40, 1000, 700});
    const auto text = serialize_window_state(map);
    EXPECT_EQ(text, "FENSTER_1920x1080@-1920,0=-1800,40,1000,700\r\nLETZTER_MONITOR=1920x1080@-1920,0\r\n");
    const auto read = parse_key_value_lines(text, CommentRule::None);
    EXPECT_EQ(saved_placement(read, {{-1920, 0, 1920, 1080}}), (ScreenRect{-1800, 40, 1000, 700}));
    // A damaged file gives an empty map: the default placement.
    EXPECT_FALSE(saved_placement(parse_key_value_lines("\xFF\xFE garbage", CommentRule::None), {{0, 0, 800, 600}}));
}

TEST(Placement, TheOpeningWindowFitsTheWorkArea) {
    struct Case {
        const char* what;
        std::optional<ScreenRect> requested;
        float scale;
        ScreenRect work_area;
        ScreenRect expected;
    };
    // The size is cut to the work area first, then the position is moved inside it. At 1.5 the
    // default 1200x820 becomes 1800x1230, so on 1920x1040 the height drops to 1040 and x is (1920
    // - 1800) / 2 = 60. The minimum size beats the work area: in the last case the window starts
    // at its corner and extends beyond it.
    const Case cases[] = {
        {"144 dpi on 1600x1000", std::nullopt, 1.5f, {0, 0, 1600, 1000}, {0, 0, 1600, 1000}},
        {"150 % laptop with taskbar", std::nullopt, 1.5f, {0, 0, 1920, 1040}, {60, 0, 1800, 1040}},
        {"room to spare: centred", std::nullopt, 1, {0, 0, 2560, 1400}, {680, 290, 1200, 820}},
        {"second monitor left of the first", std::nullopt, 1, {-1920, 0, 1920, 1040}, {-1560, 110, 1200, 820}},
        {"saved placement that fits", ScreenRect{150, 120, 700, 500}, 1, {0, 0, 1024, 768}, {150, 120, 700, 500}},
        {"--pos with the default size", ScreenRect{150, 120, 1200, 820}, 1, {0, 0, 1024, 768}, {0, 0, 1024, 768}},
        {"half off the right edge", ScreenRect{1700, 300, 700, 500}, 1, {0, 0, 1920, 1040}, {1220, 300, 700, 500}},
        {"title bar above the screen", ScreenRect{100, -50, 700, 500}, 1, {0, 0, 1920, 1040}, {100, 0, 700, 500}},
        {"below the taskbar's edge", ScreenRect{100, 900, 700, 500}, 1, {0, 40, 1920, 1040}, {100, 580, 700, 500}},
        {"work area below the minimum", std::nullopt, 1, {10, 20, 300, 300}, {10, 20, 380, 420}},
    };
    for (const Case& c : cases) {
        const int w = static_cast<int>(kDefaultWidth * c.scale);
        const int h = static_cast<int>(kDefaultHeight * c.scale);
        EXPECT_EQ(opening_rect(c.requested, w, h, c.work_area, static_cast<int>(kMinTrackWidth * c.scale),
                               static_cast<int>(kMinTrackHeight * c.scale)),
                  c.expected)
            << c.what;
    }
}

TEST(Scrolling, ARevealedPanelComesIntoViewWithAMargin) {
    struct Case {
        const char* what;
        PanelSpan panel;
        float offset;
        float expected;
    };
    // A view of 800 over a page that scrolls up to 3000.
    const Case cases[] = {
        {"in view already", {300, 200}, 100, 100},
        {"below: its bottom comes up", {1500, 400}, 100, 1500 + 400 + 12 - 800},
        {"above: its top comes down", {200, 300}, 600, 188},
        {"taller than the view: its top", {1500, 900}, 100, 1488},
        {"near the end: no further than the page", {3700, 100}, 0, 3000},
        {"at the very top", {5, 100}, 300, 0},
    };
    // The last argument is the largest offset, not the page height. With the margin of 12, the
    // panel near the end asks for 3700 + 100 + 12 - 800 = 3012 and gets 3000.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(reveal_offset(c.panel, c.offset, 800, 3000), c.expected) << c.what;
}

TEST(LogWindow, LastPageStaysFull) {
    std::string text;
    for (int i = 1; i <= 30; ++i) text += "Zeile " + std::to_string(i) + "\r\n";
    const LogWindow end = log_window(text, 100);
    // The index counts from 0, so 19 is "Zeile 20". A position far past the end is pulled back
    // instead of giving an empty window.
    EXPECT_EQ(end.first, 19);
    ASSERT_EQ(end.lines.size(), 11u);
    EXPECT_EQ(end.lines.front(), "Zeile 20");
    EXPECT_EQ(end.lines.back(), "Zeile 30");
    const LogWindow top = log_window(text, 3);
    EXPECT_EQ(top.lines.size(), 12u);
    EXPECT_EQ(top.lines.front(), "Zeile 4");
    EXPECT_EQ(log_window("eine", 5).first, 0);
    EXPECT_TRUE(log_window("", 0).lines.empty());
}

TEST(ScrollThumb, SizeAndPosition) {
    struct Case {
        float viewport, content, scroll, track;
        float y, height;
    };
    // Height is track * viewport / content, but at least 28: 484 * 500 / 100000 would be only
    // 2.42. The thumb travels over the track left beside it, starting at y = 8, and a scroll
    // beyond content - viewport counts as the end.
    const Case cases[] = {
        {500, 1000, 0, 484, 8, 242},           // half the content: half the track, at the top
        {500, 1000, 500, 484, 8 + 242, 242},   // at the end
        {500, 100000, 0, 484, 8, 28},          // never below 28
        {500, 1000, 9999, 484, 8 + 242, 242},  // clamped
    };
    for (const Case& c : cases) {
        const Thumb thumb = scroll_thumb(c.viewport, c.content, c.scroll, c.track);
        EXPECT_FLOAT_EQ(thumb.y, c.y);
        EXPECT_FLOAT_EQ(thumb.height, c.height);
    }
}

TEST(EditCard, OnlyACardNumberOpensTheEditor) {
    struct Case {
        std::optional<std::string_view> value;
        std::optional<std::size_t> card;
    };
    // Card numbers count from 1 and the result from 0, with two cards present. The whole text must
    // be a number: one leading plus and leading zeros are accepted, but spaces, trailing
    // characters and overflowing values are not.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"1", 0},
        {"+2", 1},
        {"02", 1},
        {"0", std::nullopt},
        {"3", std::nullopt},
        {"-1", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1x", std::nullopt},
        {" 1", std::nullopt},
        {"++1", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(edit_card_from(c.value, 2), c.card) << c.value.value_or("(nicht gesetzt)");
    EXPECT_EQ(edit_card_from("1", 0), std::nullopt);  // no card at all
}

TEST(CardRefresh, ReportsOnlyRealChanges) {
    CardView view;
    GpuSensors sensors;
    sensors.power = 300;
    TuningValues values{{500, 2500}};
    EXPECT_TRUE(update_card(view, sensors, values, {}));  // the first reading
    // Identical input must report no change. Each later call differs from the one before in a
    // single argument, so a true result can be traced to it.
    EXPECT_FALSE(update_card(view, sensors, values, {}));
    sensors.fan_rpm = 1200;
    EXPECT_TRUE(update_card(view, sensors, values, {}));
    values.values[1] = 2600;
    EXPECT_TRUE(update_card(view, sensors, values, {}));
    EXPECT_TRUE(update_card(view, sensors, values, {ProfileStatus::Kind::Deviates, 1}));
    // Losing the tuning values is a change too, and the view must drop the old ones rather than
    // keep showing them.
    EXPECT_TRUE(update_card(view, sensors, std::nullopt, {ProfileStatus::Kind::Deviates, 1}));
    EXPECT_EQ(view.profile, (ProfileStatus{ProfileStatus::Kind::Deviates, 1}));
    EXPECT_FALSE(view.values);
}

}  // namespace
}  // namespace tw
