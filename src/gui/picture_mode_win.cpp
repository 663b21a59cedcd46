// "--bild": the window rendered offscreen with mock data into a PNG.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "base/handle_win.h"
#include "base/wide_win.h"
#include "gui/gui_win.h"
#include "gui/page_frame.h"
#include "gui/picture_options.h"
#include "programm/console_win.h"

namespace tw {
namespace {

// The PNG encoder of GDI+.
constexpr CLSID kPngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// Draws into a GDI bitmap through paint_state, the routine the window also uses, and then hands
// that bitmap to GDI+ for encoding. Each failure returns before Save, so an error in drawing
// leaves no file behind.
Status render_png(const PictureOptions& options) {
    // Declared first and so destroyed last: GDI+ must still be running when the image further down
    // is released.
    GdiplusSession gdiplus;
    if (!gdiplus.ok()) return fail("GDI+ nicht startbar");
    const UniqueIcon icon(load_program_icon(48));
    WindowState state = mock_window_state(options);

    UniqueMemoryDc memory;
    UniqueBitmap bitmap;
    {
        // The bitmap is made compatible with the screen and not with the new memory DC, which
        // starts out with a monochrome 1x1 bitmap and would pass that format on.
        const WindowDc screen;
        memory.reset(CreateCompatibleDC(screen.get()));
        bitmap.reset(CreateCompatibleBitmap(screen.get(), options.width, options.height));
    }
    if (!memory || !bitmap) return fail("Bitmap nicht erzeugbar (0)");
    FontCache fonts;
    bool drawn = false;
    {
        // GDI+ takes the bitmap only once no DC holds it.
        const SelectedObject selected(memory.get(), bitmap.get());
        drawn = paint_state(memory.get(), options.width, options.height, state, fonts, icon.get());
    }
    if (!drawn) return fail("Schrift nicht darstellbar – Bild ohne Text nicht gespeichert");

    Gdiplus::Bitmap image(bitmap.get(), nullptr);
    if (const Gdiplus::Status status = image.GetLastStatus(); status != Gdiplus::Ok) {
        return fail("Bitmap nicht erzeugbar (" + std::to_string(status) + ")");
    }
    const std::wstring file = to_wide(options.file);
    // Save creates no missing folders, hence the question in the error text.
    if (const Gdiplus::Status status = image.Save(file.c_str(), &kPngEncoder, nullptr); status != Gdiplus::Ok) {
        return fail("PNG nicht speicherbar (" + std::to_string(status) + "), Ordner vorhanden?");
    }
    return {};
}

}  // namespace

// Returns the exit code: 0 once the PNG is written, 1 for bad options or a failed rendering.
// Options are parsed first, so a wrong command line never starts GDI+.
int run_picture(const LaunchOptions& launch) {
    const auto options = parse_picture_options(launch.args);
    if (!options) {
        console::print("FEHLER: " + options.error() + "\n");
        return 1;
    }
    if (const Status rendered = render_png(*options); !rendered) {
        console::print("FEHLER: " + rendered.error() + "\n");
        return 1;
    }
    console::print(picture_result_line(*options) + "\n");
    return 0;
}

}  // namespace tw
