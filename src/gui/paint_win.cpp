// One page into a device context with GDI+, for the window and the
// picture mode alike.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "gui/gui_win.h"
#include "gui/page_frame.h"

namespace tw {

HICON load_program_icon(int size_px) {
    return static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, size_px, size_px, 0));
}

bool paint_state(HDC dc, int width_px, int height_px, WindowState& state, FontCache& fonts, HICON icon) {
    Gdiplus::Graphics graphics(dc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
    GdiplusPainter painter(graphics, fonts, icon, state.scale);
    paint_page(painter, state, static_cast<float>(width_px), static_cast<float>(height_px));
    return !painter.failed();
}

}  // namespace tw
