// The time of one full GDI+ paint at 1200×820, as the window's double buffer
// runs it: the overview collapsed, and with every section's details open.
// Reported only: Wine's GDI+ is not Windows'.
#include <windows.h>

#include <chrono>
#include <cstdio>

#include "gui/gui_win.h"
#include "gui/picture_options.h"

namespace {

double paint_ms(bool all_details) {
    tw::PictureOptions options;
    options.width = 1200;
    options.height = 820;
    options.all_details = all_details;
    tw::WindowState state = tw::mock_window_state(options);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, options.width, options.height);
    ReleaseDC(nullptr, screen);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    tw::FontCache fonts;
    (void)tw::paint_state(memory, options.width, options.height, state, fonts, nullptr);  // fills the font cache
    constexpr int kRounds = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) (void)tw::paint_state(memory, options.width, options.height, state, fonts, nullptr);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return std::chrono::duration<double, std::milli>(elapsed).count() / kRounds;
}

}  // namespace

int main() {
    tw::GdiplusSession gdiplus;
    std::printf("Ein voller Paint 1200x820 (GDI+): %.2f ms\n", paint_ms(false));
    std::printf("Ein voller Paint 1200x820, alle Details (GDI+): %.2f ms\n", paint_ms(true));
    return 0;
}
