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
#include "gui/hit_kinds.h"
#include "gui/overview_sections.h"
#include "gui/page_frame.h"
#include "gui/picture_options.h"
#include "malen/gdiplus_painter_win.h"

namespace tw::testing {
namespace {

// One pixel probe: x and y are in layout units, so the test scales them by dpi / 96 before reading
// the image. The colour is compared exactly, alpha included, so a point has to lie on a flat fill,
// away from text and smoothed edges.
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
        // Built from the options the exe was run with, so this layout and the picture describe the
        // same mock page.
        WindowState state = mock_window_state(options);
        // Pixels to layout units: 1800 px at scale 1.5 and 1200 px at scale 1 both give a width of
        // 1200.
        const float w = static_cast<float>(options.width) / state.scale;
        std::vector<RowButton> buttons;
        HDC screen = GetDC(nullptr);
        {
            // GDI+ must let go of the screen's DC before it is released.
            Gdiplus::Graphics graphics(screen);
            FontCache fonts;
            GdiplusPainter measure(graphics, fonts, nullptr, state.scale, true);
            buttons = button_row(measure, state, w);
            // The log panel (expanded) ends the page, below the overview.
            paint_page(measure, state, static_cast<float>(options.width), static_cast<float>(options.height));
        }
        ReleaseDC(nullptr, screen);
        // The buttons are picked by their place in the row, 0 and 3. Another order in button_row
        // would move these probes to the wrong button.
        const LayoutRect help = buttons[0].rect;
        const LayoutRect apply = buttons[3].rect;
        // Counted up from the end of the page: 24 units of margin, then the 254 units of the
        // panel. It is read after paint_page has laid out the page.
        const float log_y = state.scrolling.content_height - 24 - 254;
        // Width of one tile column. With the left margin of 24, the first column ends at 24 + v,
        // so 24 + v + 6 falls just right of it and 24 + v / 2 is its middle.
        const float v = overview_column_width(w, overview_columns(w, state.scrolling.viewport_height));
        return {
            {"Fensterhintergrund oben", 8, 8, palette::kBackground},
            {"Fensterhintergrund unten", w / 2, log_y + 254 + 40, palette::kBackground},
            {"Knopf normal", help.x + 5, help.y + 18, palette::kButton},
            {"Knopf primär", apply.x + 5, apply.y + 18, palette::kAccent},
            {"Autostart-Schalter (Akzent)", w - 60, 32, palette::kAccent},
            {"Protokoll-Kopf", w / 2, log_y + 22, palette::kPanel},  // between its title and "Verlauf speichern …"
            {"Protokoll-Zeilen", w - 100, log_y + 200, palette::kPanel},
            {"zwischen den Kacheln", 24 + v + 6, buttons.back().rect.y + 48 + 100, palette::kBackground},
            {"Kachel", 24 + v / 2, buttons.back().rect.y + 48 + 8, palette::kPanel},
        };
    }

    TaktwerkSandbox sandbox_;
    // GDI+ objects need a started GDI+. As a member the session outlives the bitmaps, fonts and
    // graphics that the test bodies and helpers create as locals.
    GdiplusSession gdiplus_;
};

// Renders the same page twice and compares the bytes, then reads the second file back and checks
// the points that fall inside it.
TEST_F(PictureMode, RendersBothDpisWithThePalette) {
    struct Case {
        const char* size;
        const char* dpi;
        int width, height;
    };
    // 1800x1230 at 144 dpi is 1.5 times 1200x820, so both cases lay out the same 1200 × 820 units
    // and differ in scale alone.
    const Case cases[] = {{"1200x820", "96", 1200, 820}, {"1800x1230", "144", 1800, 1230}};
    for (const Case& c : cases) {
        const TaktwerkRun run = sandbox_.run({"--bild", png(), "--groesse", c.size, "--dpi", c.dpi, "--attrappe"});
        EXPECT_EQ(run.output, "Bild: " + png() + " (" + c.size + " px, " + c.dpi + " dpi, Übersicht)\n");
        EXPECT_EQ(run.exit_code, 0u);
        // Nothing but the picture: no data folder, no settings, no UI state.
        ASSERT_EQ(run.files.size(), 1u);
        EXPECT_EQ(run.files.begin()->first, "bild.png");
        // Kept from the first run's result, because the second run writes to the same path.
        const std::string first = run.files.begin()->second;
        // The PNG signature. The escape ends after 89 because P is not a hex digit.
        ASSERT_TRUE(first.starts_with("\x89PNG"));

        // The same options in another order, so the comparison also shows that their order does
        // not change the picture.
        const TaktwerkRun again = sandbox_.run({"--attrappe", "--dpi", c.dpi, "--groesse", c.size, "--bild", png()});
        EXPECT_EQ(again.exit_code, 0u);
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both binary files on a failure.
        EXPECT_TRUE(again.files.at("bild.png") == first) << "zweites Bild nicht byte-gleich";

        // GDI+ keeps a file locked while a Bitmap loaded from it lives. This one ends with the
        // loop pass, before the next case writes to the same path.
        Gdiplus::Bitmap image(to_wide(png()).c_str());
        ASSERT_EQ(image.GetLastStatus(), Gdiplus::Ok);
        EXPECT_EQ(image.GetWidth(), static_cast<UINT>(c.width));
        EXPECT_EQ(image.GetHeight(), static_cast<UINT>(c.height));
        PictureOptions options =
            parse_picture_options({"--bild", "x", "--groesse", c.size, "--dpi", c.dpi, "--attrappe"}).value();
        // 96 dpi gives 1 and 144 dpi gives 1.5, so the layout point (8, 8) is read at pixel (12,
        // 12) in the second case.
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

// Where the mock state's page puts a control, by the product's own layout.
std::optional<LayoutRect> control(const PictureOptions& options, const HitTarget& target) {
    WindowState state = mock_window_state(options);
    // A canvas in memory at the full pixel size: the picture drawn here is thrown away, and what
    // counts is the hit list that painting leaves in the state.
    Gdiplus::Bitmap canvas(options.width, options.height, PixelFormat32bppARGB);
    Gdiplus::Graphics graphics(&canvas);
    FontCache fonts;
    GdiplusPainter painter(graphics, fonts, nullptr, state.scale, false);
    paint_page(painter, state, static_cast<float>(options.width), static_cast<float>(options.height));
    // The rectangles are in layout units, as the caller's scaling shows. The whole target is
    // compared, numbers included, so one game slot is not taken for another; a control that was
    // not painted gives nullopt.
    for (const HitEntry& e : state.pointer.hits) {
        if (e.target == target) return e.rect;
    }
    return std::nullopt;
}

TEST_F(PictureMode, PagesAndAllDetails) {
    struct Case {
        const char* option;
        const char* view;
        HitTarget probe;  // a control whose inside shows the colour
        // Distance from the control's left edge in layout units; the probe's height is the middle
        // of the control. It has to miss the caption, as the colour is compared exactly.
        float dx;
        Argb colour;
    };
    // The two game slot probes look at the same page and expect different colours, so a page that
    // painted its slots alike would fail.
    const Case cases[] = {
        {"--einst", "Ansicht Einstellungen", {hit_kind::kPriceField}, 150, palette::kButton},
        {"--spiele", "Ansicht Spiele mit Einträgen", {hit_kind::kGameSlot, 0, 0, 2}, 4, palette::kWarningButton},
        {"--spiele", "Ansicht Spiele mit Einträgen", {hit_kind::kGameSlot, 0, 1, 1}, 4, palette::kSecondary},
        {"--spiele-leer", "Ansicht Spiele leer", {hit_kind::kChooseProgram}, 4, palette::kButton},
        {"--alle-details", "Übersicht, Alle Details", {hit_kind::kHelp}, 5, palette::kButton},
    };
    for (const Case& c : cases) {
        // The same layout at both dpis: 1200 × 820 units.
        for (const auto& [size, dpi] : {std::pair{"1200x820", "96"}, std::pair{"1800x1230", "144"}}) {
            // Names the option and dpi in each failure below, which the line number alone cannot
            // do inside two loops.
            SCOPED_TRACE(std::string(c.option) + " " + dpi);
            const TaktwerkRun run =
                sandbox_.run({"--bild", png(), "--groesse", size, "--attrappe", c.option, "--dpi", dpi});
            EXPECT_EQ(run.output, "Bild: " + png() + " (" + size + " px, " + dpi + " dpi, " + c.view + ")\n");
            EXPECT_EQ(run.exit_code, 0u);
            const PictureOptions options =
                parse_picture_options({"--bild", "x", "--groesse", size, "--attrappe", c.option, "--dpi", dpi}).value();
            // Laid out anew for each dpi, because fonts are measured at the state's scale.
            const auto rect = control(options, c.probe);
            // Must stop here when the control is absent, since rect is dereferenced below.
            ASSERT_TRUE(rect) << "Bedienelement nicht gezeichnet";
            Gdiplus::Bitmap image(to_wide(png()).c_str());
            ASSERT_EQ(image.GetLastStatus(), Gdiplus::Ok);
            Gdiplus::Color colour;
            // The float operand comes first, so nothing is cut off before the final cast: x 100
            // with dx 4 at 144 dpi gives 104 * 144 / 96 = pixel 156.
            image.GetPixel(static_cast<INT>((rect->x + c.dx) * options.dpi / 96.0f),
                           static_cast<INT>((rect->y + rect->height / 2) * options.dpi / 96.0f), &colour);
            EXPECT_EQ(colour.GetValue(), c.colour) << std::hex << colour.GetValue();
        }
    }
}

TEST_F(PictureMode, Refusals) {
    // Nothing creates the folder "fehlt", so this path gets through the checks of the arguments
    // and fails when the PNG is saved.
    const std::string missing_folder = join_path(join_path(sandbox_.root(), "fehlt"), "bild.png");
    struct Case {
        std::vector<std::string> args;
        std::string output;
    };
    // 199 and 8001 lie one step outside the range of 200 to 8000 that the message names, one as
    // width and one as height.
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
        // A refusal leaves nothing in the sandbox, not even the absent folder, so the cases can
        // share one sandbox.
        EXPECT_TRUE(run.files.empty());
    }
}

// GDI+ is loaded on its first call: where Windows cannot give it, the picture
// mode says so and ends, without a fault; the modes without it still run.
TEST(WithoutGdiplus, APictureSaysTheLibraryIsMissing) {
    // The override has to be in this process's environment before it starts, which is why a ctest
    // entry of its own sets it. An unset variable counts as empty and skips as well.
    if (environment_variable("WINEDLLOVERRIDES").value_or("").find("gdiplus=d") == std::string::npos) {
        GTEST_SKIP() << "läuft im ctest-Eintrag e2e_tests_ohne_gdiplus (WINEDLLOVERRIDES gdiplus=d)";
    }
    // Built by hand instead of through PictureMode, whose GdiplusSession would need the very
    // library that is switched off here.
    TaktwerkSandbox sandbox;
    const std::string png = join_path(sandbox.root(), "bild.png");
    const TaktwerkRun run = sandbox.run({"--bild", png, "--groesse", "800x600", "--attrappe"});
    EXPECT_EQ(run.exit_code, 1u);
    EXPECT_EQ(run.output,
              "FEHLER: Taktwerk kann die Windows-Bibliothek gdiplus.dll nicht laden – dieser Teil des Programms ist "
              "hier nicht verfügbar.\n");
    EXPECT_FALSE(file_exists(png));
    // A mode that draws nothing must still end normally without the library.
    EXPECT_EQ(sandbox.run({"--hilfe"}).exit_code, 0u);
}

}  // namespace
}  // namespace tw::testing
