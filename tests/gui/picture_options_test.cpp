/*
 * Pins how the arguments for a picture of the window are read, reported and turned into window
 * state. Argument lists go through parse_picture_options, which gives either options or a German
 * error text; good options are then turned into the line that reports the result. The last test
 * skips the parser: it fills PictureOptions by hand and checks that mock_window_state yields a
 * window at rest, marked as showing mock data.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "gui/picture_options.h"

namespace tw {
namespace {

using Args = std::vector<std::string>;

TEST(PictureOptions, Refusals) {
    struct Case {
        Args args;
        const char* error;
    };
    const char* no_file = "--bild braucht einen Dateinamen (.png)";
    const char* bad_size = "--groesse BxH (200 bis 8000) fehlt oder ist falsch";
    const char* no_mock = "--bild braucht --attrappe (nur Attrappen-Daten, keine echten Werte)";
    // The order of the checks shows here: file, then size, then mock data. A bare --bild lacks all
    // three and gets the file error; --groesse without a value and without --attrappe gets the
    // size error. Both sides must lie in 200 to 8000, so 199 and 8001 fail.
    const Case cases[] = {
        {{"--bild"}, no_file},
        {{"--groesse", "800x600", "--attrappe"}, no_file},
        {{"--bild", "a.png", "--attrappe"}, bad_size},
        {{"--bild", "a.png", "--groesse", "199x800", "--attrappe"}, bad_size},
        {{"--bild", "a.png", "--groesse", "800x8001", "--attrappe"}, bad_size},
        {{"--bild", "a.png", "--groesse", "800*600", "--attrappe"}, bad_size},
        {{"--bild", "a.png", "--groesse", "+800x600", "--attrappe"}, bad_size},
        {{"--bild", "a.png", "--groesse", "800x", "--attrappe"}, bad_size},
        {{"--bild", "a.png", "--groesse", "800x600x2", "--attrappe"}, bad_size},
        {{"--bild", "a.png", "--groesse"}, bad_size},
        {{"--bild", "a.png", "--groesse", "800x600"}, no_mock},
    };
    for (const Case& c : cases) {
        const auto options = parse_picture_options(c.args);
        // Stops before error() is read from a result that holds options.
        ASSERT_FALSE(options);
        EXPECT_EQ(options.error(), c.error);
    }
}

TEST(PictureOptions, ResultLines) {
    struct Case {
        Args args;
        const char* line;
    };
    // The arguments need no fixed order, and an upper-case X in the size is printed as x. A dpi
    // that is no number or out of range falls back to 96 instead of refusing the picture, and a
    // leading + that the size refuses is fine for the dpi. --spiele-leer wins when --spiele is
    // given too.
    const Case cases[] = {
        {{"--bild", "a.png", "--groesse", "1200X820", "--attrappe"}, "Bild: a.png (1200x820 px, 96 dpi, Übersicht)"},
        {{"--attrappe", "--dpi", "+144", "--groesse", "1800x1230", "--bild", "C:\\b.png", "--alle-details"},
         "Bild: C:\\b.png (1800x1230 px, 144 dpi, Übersicht, Alle Details)"},
        {{"--bild", "a.png", "--groesse", "200x8000", "--attrappe", "--dpi", "abc"},
         "Bild: a.png (200x8000 px, 96 dpi, Übersicht)"},
        // Outside 48..960 the scale would be zero, negative or absurd.
        {{"--bild", "a.png", "--groesse", "800x600", "--attrappe", "--dpi", "0"},
         "Bild: a.png (800x600 px, 96 dpi, Übersicht)"},
        {{"--bild", "a.png", "--groesse", "800x600", "--attrappe", "--dpi", "-96"},
         "Bild: a.png (800x600 px, 96 dpi, Übersicht)"},
        {{"--bild", "a.png", "--groesse", "800x600", "--attrappe", "--dpi", "961"},
         "Bild: a.png (800x600 px, 96 dpi, Übersicht)"},
        {{"--bild", "a.png", "--groesse", "800x600", "--attrappe", "--dpi", "48"},
         "Bild: a.png (800x600 px, 48 dpi, Übersicht)"},
        {{"--bild", "a.png", "--groesse", "800x600", "--attrappe", "--spiele", "--spiele-leer"},
         "Bild: a.png (800x600 px, 96 dpi, Ansicht Spiele leer)"},
        {{"--bild", "a.png", "--groesse", "800x600", "--attrappe", "--spiele"},
         "Bild: a.png (800x600 px, 96 dpi, Ansicht Spiele mit Einträgen)"},
        {{"--bild", "a.png", "--groesse", "800x600", "--attrappe", "--einst"},
         "Bild: a.png (800x600 px, 96 dpi, Ansicht Einstellungen)"},
    };
    for (const Case& c : cases) {
        const auto options = parse_picture_options(c.args);
        ASSERT_TRUE(options) << options.error();
        EXPECT_EQ(picture_result_line(*options), c.line);
    }
}

TEST(PictureOptions, MockStateIsSettledAndMarked) {
    PictureOptions options;
    options.dpi = 144;
    options.all_details = true;
    const WindowState s = mock_window_state(options);
    EXPECT_TRUE(s.mock);
    // 144 dpi over the 96 dpi base: 144 / 96 = 1.5.
    EXPECT_FLOAT_EQ(s.scale, 1.5f);
    EXPECT_EQ(s.cards.size(), 3u);
    EXPECT_EQ(s.animation.sections.size(), 5u);
    for (const Animated& a : s.animation.sections) {
        EXPECT_EQ(a.current, 1.0f);
        EXPECT_FALSE(a.animating);
    }
    // Every figure at its reading, nothing mid-animation.
    for (const Gauges& gauges : s.animation.gauges) {
        for (const Animated& g : gauges) {
            EXPECT_FALSE(g.animating);
            // NaN never equals itself, so a gauge without a reading needs the second half of the
            // check.
            EXPECT_TRUE(g.current == g.target || (std::isnan(g.current) && std::isnan(g.target)));
        }
    }
    EXPECT_FLOAT_EQ(s.animation.gauges[0][card_gauge::kClock].current, 2480);
    EXPECT_FALSE(s.animation.page_switch.animating);
    EXPECT_EQ(s.scrolling.offset, 0);
    EXPECT_EQ(s.overview.log.text, "Vorschau mit Attrappen-Daten. Keine echten Messwerte.");
    options.view = PictureView::Settings;
    EXPECT_EQ(mock_window_state(options).page, Page::Settings);
}

}  // namespace
}  // namespace tw
