#pragma once
// The window's place on the screen: DPI awareness and scale, the dark title
// bar, the attached monitors and the rectangle a placement is saved from.
#include <windows.h>

#include <optional>
#include <vector>

#include "gui/window_state.h"

namespace tw {

// Per-monitor DPI awareness (version 2) where Windows has it.
void set_dpi_awareness();
// The window's DPI, else the system's, else 96.
UINT dpi_for(HWND window);
void dark_title_bar(HWND window);

std::vector<ScreenRect> attached_monitors();
// The monitor a window rectangle lies on; none when it lies on none.
std::optional<ScreenRect> monitor_of(const RECT& window);
ScreenRect screen_rect(const RECT& r);
// The work area (the monitor without the taskbar) of the monitor nearest to
// `window`, or of the primary monitor.
ScreenRect work_area_near(const std::optional<ScreenRect>& window);

}  // namespace tw
