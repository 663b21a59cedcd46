// "--bild" of the real Taktwerk.exe under Wine: result line, PNG size and
// colours at 96 and 144 dpi, identical bytes on a second run, no data files,
// and every refusal.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "base/system.h"
#include "base/wide_win.h"
#include "e2e/taktwerk_run_win.h"
#include "gui/overview_sections.h"
#include "gui/page_frame.h"
#include "gui/picture_options.h"
#include "malen/gdiplus_painter_win.h"

namespace tw::testing {
namespace {

struct Point {
    const char* what;
    float x;
    float y;
    Argb colour;
};

class PictureMode : public ::testing::Test {
protected:
    std::string png() const { return join_path(sandbox_.root(), "bild.png"); }

    // Interior points of the frame in layout units, from the product's own
    // layout with the same fonts.
    std::vector<Point> points(const PictureOptions& options) const {
        WindowState state = mock_window_state(options);
        HDC screen = GetDC(nullptr);
        Gdiplus::Graphics graphics(screen);
        FontCache fonts;
        GdiplusPainter measure(graphics, fonts, nullptr, state.scale, true);
        const float w = static_cast<float>(options.width) / state.scale;
        const auto buttons = button_row(measure, state, w);
        // The log panel (expanded) ends the page, below the overview.
        paint_page(measure, state, static_cast<float>(options.width), static_cast<float>(options.height));
        ReleaseDC(nullptr, screen);
        const LayoutRect help = buttons[0].rect;
        const LayoutRect apply = buttons[3].rect;
        const float log_y = state.content_height - 24 - 254;
        const float v = overview_column_width(w, overview_columns(w, state.viewport_height));
        return {
            {"Fensterhintergrund oben", 8, 8, palette::kBackground},
            {"Fensterhintergrund unten", w / 2, log_y + 254 + 40, palette::kBackground},
            {"Knopf normal", help.x + 5, help.y + 18, palette::kButton},
            {"Knopf primär", apply.x + 5, apply.y + 18, palette::kAccent},
            {"Autostart-Schalter (Akzent)", w - 60, 32, palette::kAccent},
            {"Protokoll-Kopf", w - 100, log_y + 22, palette::kPanel},
            {"Protokoll-Zeilen", w - 100, log_y + 200, palette::kPanel},
            {"zwischen den Kacheln", 24 + v + 6, buttons.back().rect.y + 48 + 100, palette::kBackground},
            {"Kachel", 24 + v / 2, buttons.back().rect.y + 48 + 8, palette::kPanel},
        };
    }

    TaktwerkSandbox sandbox_;
    GdiplusSession gdiplus_;
};

TEST_F(PictureMode, RendersBothDpisWithThePalette) {
    struct Case {
        const char* size;
        const char* dpi;
        int width, height;
    };
    const Case cases[] = {{"1200x820", "96", 1200, 820}, {"1800x1230", "144", 1800, 1230}};
    for (const Case& c : cases) {
        const TaktwerkRun run = sandbox_.run({"--bild", png(), "--groesse", c.size, "--dpi", c.dpi, "--attrappe"});
        EXPECT_EQ(run.output, "Bild: " + png() + " (" + c.size + " px, " + c.dpi + " dpi, Übersicht)\n");
        EXPECT_EQ(run.exit_code, 0u);
        // Nothing but the picture: no data folder, no settings, no UI state.
        ASSERT_EQ(run.files.size(), 1u);
        EXPECT_EQ(run.files.begin()->first, "bild.png");
        const std::string first = run.files.begin()->second;
        ASSERT_TRUE(first.starts_with("\x89PNG"));

        const TaktwerkRun again = sandbox_.run({"--attrappe", "--dpi", c.dpi, "--groesse", c.size, "--bild", png()});
        EXPECT_EQ(again.exit_code, 0u);
        EXPECT_TRUE(again.files.at("bild.png") == first) << "zweites Bild nicht byte-gleich";

        Gdiplus::Bitmap image(to_wide(png()).c_str());
        ASSERT_EQ(image.GetLastStatus(), Gdiplus::Ok);
        EXPECT_EQ(image.GetWidth(), static_cast<UINT>(c.width));
        EXPECT_EQ(image.GetHeight(), static_cast<UINT>(c.height));
        PictureOptions options = parse_picture_options({"--bild", "x", "--groesse", c.size, "--dpi", c.dpi,
                                                        "--attrappe"})
                                     .value();
        const float scale = static_cast<float>(options.dpi) / 96.0f;
        for (const Point& p : points(options)) {
            // The page is taller than the picture: what lies below is not in it.
            if (p.y * scale >= static_cast<float>(c.height)) continue;
            Gdiplus::Color colour;
            image.GetPixel(static_cast<INT>(p.x * scale), static_cast<INT>(p.y * scale), &colour);
            EXPECT_EQ(colour.GetValue(), p.colour)
                << p.what << " bei " << c.dpi << " dpi: " << std::hex << colour.GetValue();
        }
    }
}

TEST_F(PictureMode, SettingsViewAndAllDetails) {
    const TaktwerkRun settings = sandbox_.run({"--bild", png(), "--groesse", "900x700", "--attrappe", "--einst"});
    EXPECT_EQ(settings.output, "Bild: " + png() + " (900x700 px, 96 dpi, Ansicht Einstellungen)\n");
    EXPECT_EQ(settings.exit_code, 0u);
    const TaktwerkRun details =
        sandbox_.run({"--bild", png(), "--groesse", "900x700", "--attrappe", "--alle-details", "--dpi", "0"});
    EXPECT_EQ(details.output, "Bild: " + png() + " (900x700 px, 96 dpi, Übersicht, Alle Details)\n");
    EXPECT_EQ(details.exit_code, 0u);
}

TEST_F(PictureMode, Refusals) {
    const std::string missing_folder = join_path(join_path(sandbox_.root(), "fehlt"), "bild.png");
    struct Case {
        std::vector<std::string> args;
        std::string output;
    };
    const Case cases[] = {
        {{"--bild"}, "FEHLER: --bild braucht einen Dateinamen (.png)\n"},
        {{"--bild", png(), "--groesse", "199x800", "--attrappe"},
         "FEHLER: --groesse BxH (200 bis 8000) fehlt oder ist falsch\n"},
        {{"--bild", png(), "--groesse", "800x8001", "--attrappe"},
         "FEHLER: --groesse BxH (200 bis 8000) fehlt oder ist falsch\n"},
        {{"--bild", png(), "--attrappe"}, "FEHLER: --groesse BxH (200 bis 8000) fehlt oder ist falsch\n"},
        {{"--bild", png(), "--groesse", "800x600"},
         "FEHLER: --bild braucht --attrappe (nur Attrappen-Daten, keine echten Werte)\n"},
        {{"--bild", missing_folder, "--groesse", "800x600", "--attrappe"},
         "FEHLER: PNG nicht speicherbar (1), Ordner vorhanden?\n"},
    };
    for (const Case& c : cases) {
        const TaktwerkRun run = sandbox_.run(c.args);
        EXPECT_EQ(run.output, c.output) << c.args.size();
        EXPECT_EQ(run.exit_code, 1u);
        EXPECT_TRUE(run.files.empty());
    }
}

}  // namespace
}  // namespace tw::testing
