#pragma once
// The window and the picture mode.
#include <windows.h>

#include <string>
#include <vector>

#include "gui/window_state.h"
#include "malen/gdiplus_painter_win.h"
#include "programm/launch_options.h"

namespace tw {

// Opens the window and runs its message loop until it is closed.
int run_window(const std::vector<std::string>& start_messages, const std::optional<WindowPosition>& position);
// No arguments: raise the open window or open a new one.
int open_or_raise_window(const LaunchOptions& options);
// "--bild"
int run_picture(const LaunchOptions& options);

// One page into a device context (double buffer and picture alike); false
// when text could not be drawn.
bool paint_state(HDC dc, int width_px, int height_px, WindowState& state, FontCache& fonts, HICON icon);

HICON load_program_icon(int size_px);

}  // namespace tw
