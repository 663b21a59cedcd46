/*
 * Asks Windows about DPI, monitors and work areas, and colours the title bar. Functions and
 * attributes an older Windows lacks are skipped or replaced by a fallback, so callers need no
 * version check. Monitor rectangles leave here as ScreenRect, with origin and size in place of the
 * four edges of a RECT.
 */
#include "gui/screen_win.h"

#include <dwmapi.h>

namespace tw {
namespace {

constexpr COLORREF kTitleBarColour = RGB(15, 17, 23);
constexpr COLORREF kTitleTextColour = RGB(232, 234, 240);

// Functions newer than Windows 7, looked up so the program starts everywhere.
template <class Fn>
Fn user32_function(const char* name) {
    // Null when this Windows lacks the function, so callers test the result before calling. The
    // detour over void* makes the cast between unrelated function types explicit.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

}  // namespace

// Has to run before the first window is created, since Windows fixes the awareness of the process
// by then. Without the function nothing is changed.
void set_dpi_awareness() {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    if (auto set = user32_function<SetContext>("SetProcessDpiAwarenessContext")) {
        set(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));  // per monitor, version 2
    }
}

UINT dpi_for(HWND window) {
    using GetForWindow = UINT(WINAPI*)(HWND);
    using GetForSystem = UINT(WINAPI*)();
    if (window != nullptr) {
        if (auto get = user32_function<GetForWindow>("GetDpiForWindow")) {
            // Zero means failure and falls through to the system DPI.
            if (const UINT dpi = get(window)) return dpi;
        }
    }
    if (auto get = user32_function<GetForSystem>("GetDpiForSystem")) {
        if (const UINT dpi = get()) return dpi;
    }
    return 96;
}

void dark_title_bar(HWND window) {
    const BOOL dark = TRUE;
    // The results are ignored: a Windows that does not know an attribute refuses it and keeps its
    // normal title bar.
    DwmSetWindowAttribute(window, 20, &dark, sizeof dark);                          // immersive dark mode
    DwmSetWindowAttribute(window, 35, &kTitleBarColour, sizeof kTitleBarColour);    // caption
    DwmSetWindowAttribute(window, 34, &kTitleBarColour, sizeof kTitleBarColour);    // border
    DwmSetWindowAttribute(window, 36, &kTitleTextColour, sizeof kTitleTextColour);  // text
}

// The right and bottom edges are exclusive, so edges 1920 and 4480 give a width of 2560. The
// origin may be negative on a monitor left of or above the primary one.
ScreenRect screen_rect(const RECT& r) {
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

std::vector<ScreenRect> attached_monitors() {
    std::vector<ScreenRect> monitors;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
            // The size must be filled in, or GetMonitorInfoW refuses the structure.
            MONITORINFO info{sizeof info};
            if (GetMonitorInfoW(monitor, &info)) {
                reinterpret_cast<std::vector<ScreenRect>*>(data)->push_back(screen_rect(info.rcMonitor));
            }
            // Continues the enumeration even if this monitor could not be read; it is then missing
            // from the list.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

std::optional<ScreenRect> monitor_of(const RECT& window) {
    const HMONITOR monitor = MonitorFromRect(&window, MONITOR_DEFAULTTONULL);
    MONITORINFO info{sizeof info};
    if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) return std::nullopt;
    return screen_rect(info.rcMonitor);
}

// Unlike monitor_of, this always has an answer: a rectangle off all screens gets the nearest
// monitor, and a failed query ends at the primary work area.
ScreenRect work_area_near(const std::optional<ScreenRect>& window) {
    HMONITOR monitor = nullptr;
    if (window) {
        const RECT r{window->x, window->y, window->x + window->width, window->y + window->height};
        monitor = MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST);
    } else {
        monitor = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
    }
    MONITORINFO info{sizeof info};
    if (monitor != nullptr && GetMonitorInfoW(monitor, &info)) return screen_rect(info.rcWork);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return screen_rect(work);
}

}  // namespace tw
