// The main window "TaktwerkFenster": creation, messages, timers and the
// double-buffered paint. What a click, a key or a timer decides lives in
// window_actions; this file translates Win32 to it and lends it the boxes,
// the file dialog and the timers.
#include <windows.h>

#include <algorithm>
#include <memory>

#include "adl/adl_library_win.h"
#include "base/handle_win.h"
#include "base/log.h"
#include "base/own_windows.h"
#include "base/own_windows_win.h"
#include "base/process_win.h"
#include "base/settings_store.h"
#include "base/system.h"
#include "base/system_tools_win.h"
#include "base/wide_win.h"
#include "gui/clipboard_win.h"
#include "gui/file_dialog_win.h"
#include "gui/games_page.h"
#include "gui/gui_win.h"
#include "gui/overview_sections.h"
#include "gui/page_frame.h"
#include "gui/screen_win.h"
#include "gui/settings_page.h"
#include "gui/window_actions.h"
#include "gui/window_readings_win.h"
#include "spiele/active_game.h"
#include "spiele/process_list_win.h"
#include "spiele/store_files_win.h"
#include "verlauf/history_block_win.h"

namespace tw {
namespace {

// Sets up the main window and runs its message loop until the window is destroyed. Windows calls
// window_proc, which finds the shared WindowApp through g_app and passes the message to handle.
// The handlers turn mouse, key and timer input into calls on the WindowState or its WindowContext
// and request a repaint when needed. Each paint draws that state and leaves behind the hit list
// that later pointer input is tested against. Actions reach back through Win32Host for boxes,
// timers and immediate repaints. g_app has to be set before the window is created, because
// creation already sends messages.
constexpr UINT_PTR kCardTimer = 1;
constexpr UINT_PTR kMonitorTimer = 2;
constexpr UINT_PTR kAnimationTimer = 3;
constexpr UINT_PTR kHistoryTimer = 4;
constexpr UINT_PTR kGamesTimer = 5;
constexpr UINT kCardPeriodMs = 2000;
constexpr UINT kMonitorPeriodMs = 5000;
constexpr UINT kAnimationPeriodMs = 16;
constexpr UINT kUpkeepPeriodMs = 1000;

// Declared ahead because Win32Host calls both functions while WindowApp, which contains a
// Win32Host, is still incomplete.
struct WindowApp;
void repaint_now(WindowApp& app);
void start_animation(WindowApp& app);

// Returns 0, a box without an icon, for a value outside the four cases.
UINT box_icon(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::Information: return MB_ICONINFORMATION;
        case BoxIcon::Question: return MB_ICONQUESTION;
        case BoxIcon::Warning: return MB_ICONWARNING;
        case BoxIcon::Error: return MB_ICONERROR;
    }
    return 0;
}

// Counts from system start, so changing the clock or the time zone cannot make an interval jump or
// turn negative.
double monotonic_ms() {
    return static_cast<double>(GetTickCount64());
}

class Win32Host final : public WindowHost {
public:
    explicit Win32Host(WindowApp& app, HWND& window) : app_(app), window_(window) {}
    bool ask(std::string_view text, std::string_view title, BoxIcon icon) override {
        return box(text, title, MB_YESNO | box_icon(icon)) == IDYES;
    }
    void tell(std::string_view text, std::string_view title, BoxIcon icon) override {
        (void)box(text, title, MB_OK | box_icon(icon));
    }
    std::optional<std::string> choose_file(std::string_view title, const std::vector<FileFilter>& filters,
                                           const std::string& start_folder) override {
        return choose_existing_file(window_, std::string(title), filters, start_folder);
    }
    std::optional<std::string> choose_new_file(std::string_view title, const std::vector<FileFilter>& filters,
                                               const std::string& start_folder, const std::string& file_name) override {
        return tw::choose_new_file(window_, std::string(title), filters, start_folder, file_name);
    }
    void show_now() override { repaint_now(app_); }
    void pause_card_refresh() override { KillTimer(window_, kCardTimer); }
    void resume_card_refresh() override { SetTimer(window_, kCardTimer, kCardPeriodMs, nullptr); }
    void start_animation() override { tw::start_animation(app_); }
    double monotonic_s() override { return monotonic_ms() / 1000.0; }

private:
    // Owned by the window: it is disabled while the box is open, so no click
    // can start a second action.
    int box(std::string_view text, std::string_view title, UINT type) {
        // The converted strings are temporaries that live until the call returns, which is as long
        // as the box needs them. The box runs its own message loop, so timers and paints still
        // reach window_proc while it is open.
        return MessageBoxW(window_, to_wide(text).c_str(), to_wide(title).c_str(), type);
    }

    WindowApp& app_;
    // A reference, not a copy: the host is built while the handle is still null and sees the real
    // one once the window exists.
    HWND& window_;
};

// Everything the window needs for its lifetime, held as a local of run_window. host and actions
// keep references to sibling members, so the object must not be copied or moved.
struct WindowApp {
    WindowState state;
    HWND window = nullptr;
    FontCache fonts;
    UniqueIcon icon48;
    UniqueIcon icon16;
    // The actions hold a plain pointer into this optional, so it must not be replaced or reset
    // after run_window has filled the services.
    std::optional<AdlLibrary> adl;
    WindowReadings readings;
    Win32Host host{*this, window};
    WindowContext actions{state, host, {}};
    // The rectangle before the window was minimised, for saving it then.
    std::optional<RECT> last_normal;
};

// The one process-wide state; only the window thread touches it.
WindowApp* g_app = nullptr;

// Before the window exists a null handle would invalidate every window.
void repaint(WindowApp& app) {
    // Only marks the area as outdated, and several calls before the next WM_PAINT merge into one
    // paint. FALSE skips erasing, since the buffer covers the whole client area.
    if (app.window != nullptr) InvalidateRect(app.window, nullptr, FALSE);
}

void repaint_now(WindowApp& app) {
    if (app.window == nullptr) return;
    InvalidateRect(app.window, nullptr, FALSE);
    // Sends WM_PAINT straight to window_proc instead of waiting for the queue to run empty.
    UpdateWindow(app.window);
}

// --- timers ----------------------------------------------------------------

void refresh_cards(WindowApp& app) {
    // Calls the overload that takes the WindowContext, not itself.
    if (refresh_cards(app.actions)) repaint(app);
}

// seconds is the time since the previous sample: 0 for the first call at start, 5 from the timer.
// follow_readings runs even when the sample reports no change.
void refresh_monitoring(WindowApp& app, double seconds) {
    const bool changed = app.readings.sample(app.state, seconds);
    follow_readings(app.actions);
    if (changed) repaint(app);
}

std::optional<std::string> foreground_program_path() {
    HWND window = GetForegroundWindow();
    // There can briefly be no foreground window, for instance while activation passes from one
    // window to another.
    if (window == nullptr) return std::nullopt;
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
    if (process_id == 0) return std::nullopt;
    return process_image_path(process_id);
}

// The active game, the list as the tray or another window left it, and the
// foreground capture's countdown.
void games_upkeep(WindowApp& app) {
    // Both files are read again on every tick, once a second, so changes made by another process
    // show up without a notification.
    bool changed = take_games_files(app.state, read_active_game(process_image_path), load_games());
    if (capture_running(app.state)) {
        if (capture_due(app.state, app.host.monotonic_s())) {
            finish_capture(app.state, foreground_program_path(), own_program_path().value_or(""));
        }
        // Set on every tick of a running capture, so the countdown is redrawn each second, and
        // also on the tick that finishes it.
        changed = true;
    }
    if (changed) repaint(app);
}

void start_animation(WindowApp& app) {
    // A second call while the timer runs must not reset last_tick_ms, or the time since the last
    // step would be lost.
    if (app.state.animation.running || app.window == nullptr) return;
    app.state.animation.running = true;
    // Starts the clock now, so the first step does not count the idle time since an earlier
    // animation.
    app.state.animation.last_tick_ms = monotonic_ms();
    SetTimer(app.window, kAnimationTimer, kAnimationPeriodMs, nullptr);
}

// Repaints even when nothing moves any more, so the final positions reach the screen before the
// timer stops. Clearing running lets start_animation set the timer again.
void animate(WindowApp& app) {
    const bool moving = animation_step(app.state, monotonic_ms());
    repaint(app);
    if (!moving) {
        KillTimer(app.window, kAnimationTimer);
        app.state.animation.running = false;
    }
}

// Only while the last paint showed a chart (or the no-history placeholder)
// and the window is visible and not minimised.
void copy_history(WindowApp& app) {
    if (app.state.mock || !app.state.readings.history_shown) return;
    if (!IsWindowVisible(app.window) || IsIconic(app.window)) return;
    if (copy_new_history_from_block(app.state.readings.history)) repaint(app);
}

void on_timer(WindowApp& app, WPARAM id) {
    switch (id) {
        case kCardTimer: refresh_cards(app); break;
        // 5000 / 1000.0 gives the 5 s between two samples.
        case kMonitorTimer: refresh_monitoring(app, kMonitorPeriodMs / 1000.0); break;
        case kAnimationTimer: animate(app); break;
        case kHistoryTimer: copy_history(app); break;
        case kGamesTimer: games_upkeep(app); break;
        default: break;
    }
}

// --- placement -------------------------------------------------------------

void remember_normal_rect(WindowApp& app) {
    // Called on every move and size change. Minimised and maximised rectangles are left out, so
    // last_normal keeps the latest ordinary one.
    RECT r{};
    if (!IsIconic(app.window) && !IsZoomed(app.window) && GetWindowRect(app.window, &r)) app.last_normal = r;
}

// Each early return after the mock check still writes the UI state; only the stored rectangle
// stays as it was.
void save_placement(WindowApp& app) {
    if (app.state.mock) return;
    // A minimised window keeps its last normal placement.
    RECT window{};
    if (IsIconic(app.window)) {
        if (!app.last_normal) return save_ui_state(app.state);
        window = *app.last_normal;
    } else if (!GetWindowRect(app.window, &window)) {
        return save_ui_state(app.state);
    }
    // Without a monitor for the rectangle no placement is stored, but the rest is still saved.
    if (const auto monitor = monitor_of(window)) store_placement(app.state.ui_state, *monitor, screen_rect(window));
    save_ui_state(app.state);
}

// --- messages -------------------------------------------------------------

POINT client_point(LPARAM lparam) {
    // The halves are signed: left of or above the origin they are negative. LOWORD alone would
    // turn -10 into 65526; the cast to short restores it.
    return {static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
}

void paint(WindowApp& app, HDC target) {
    RECT client{};
    GetClientRect(app.window, &client);
    // A minimised window has an empty client area; at least 1 x 1 keeps the buffer's size valid.
    const int width = std::max(1L, client.right - client.left);
    const int height = std::max(1L, client.bottom - client.top);
    const DoubleBuffer buffer(target, width, height);
    app.state.scale = app.state.scale > 0 ? app.state.scale : 1;
    (void)paint_state(buffer.dc(), width, height, app.state, app.fonts, app.icon48.get());
    // The finished picture is copied in one step, so no half-drawn state becomes visible.
    buffer.copy_to(target);
}

void on_paint(WindowApp& app) {
    const PaintDc dc(app.window);
    paint(app, dc.get());
}

void on_mouse_move(WindowApp& app, LPARAM lparam) {
    // TrackMouseEvent reports a single leave and then lapses, so it is requested again on the
    // first move after each WM_MOUSELEAVE.
    if (!app.state.pointer.tracking_mouse) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, app.window, 0};
        TrackMouseEvent(&track);
        app.state.pointer.tracking_mouse = true;
    }
    const POINT p = client_point(lparam);
    const auto hover = hover_target(app.state, static_cast<float>(p.x), static_cast<float>(p.y));
    // Mouse moves arrive in quick succession; only a change of target is worth a paint.
    if (hover != app.state.pointer.hover) {
        app.state.pointer.hover = hover;
        repaint(app);
    }
}

// A click counts only when press and release hit the same target, so dragging off a button cancels
// it.
void on_button_up(WindowApp& app, LPARAM lparam) {
    const POINT p = client_point(lparam);
    const auto hit = hit_test_client(app.state, static_cast<float>(p.x), static_cast<float>(p.y));
    // Cleared whatever the release hits, so an old press can never pair with a later release.
    const auto pressed = std::exchange(app.state.pointer.pressed, std::nullopt);
    if (hit && pressed && *hit == *pressed) {
        click(app.actions, *hit);
        repaint(app);
    }
}

void on_wheel(WindowApp& app, WPARAM wparam, LPARAM lparam) {
    POINT p = client_point(lparam);
    // Unlike the other mouse messages, WM_MOUSEWHEEL carries screen coordinates.
    ScreenToClient(app.window, &p);
    if (wheel(app.state, static_cast<float>(p.x), static_cast<float>(p.y), GET_WHEEL_DELTA_WPARAM(wparam))) {
        repaint(app);
    }
}

std::optional<WindowKey> window_key(WPARAM key) {
    switch (key) {
        case VK_ESCAPE: return WindowKey::Escape;
        case VK_PRIOR: return WindowKey::PageUp;
        case VK_NEXT: return WindowKey::PageDown;
        case VK_END: return WindowKey::End;
        case VK_HOME: return WindowKey::Home;
        case VK_UP: return WindowKey::Up;
        case VK_DOWN: return WindowKey::Down;
        // The high bit of GetKeyState means the key is held down; the low bit is only the toggle
        // state.
        case VK_TAB: return (GetKeyState(VK_SHIFT) & 0x8000) != 0 ? WindowKey::BackTab : WindowKey::Tab;
        default: return std::nullopt;
    }
}

void on_key(WindowApp& app, WPARAM key) {
    const auto pressed = window_key(key);
    if (pressed && press_key(app.state, *pressed)) repaint(app);
}

// What TranslateMessage makes of Ctrl+C.
constexpr WPARAM kCopyChar = 0x03;

void on_char(WindowApp& app, WPARAM ch) {
    // The log panel is drawn, not a text field: Ctrl+C copies all of it.
    if (ch == kCopyChar) {
        (void)copy_to_clipboard(app.window, app.state.overview.log.text);
        return;
    }
    if (type_char(app.state, static_cast<char32_t>(ch))) repaint(app);
}

// The high word of wparam is the new DPI and 96 stands for 100 %, so 144 gives a scale of 1.5.
// lparam points to the rectangle Windows suggests for that DPI.
void on_dpi_changed(WindowApp& app, WPARAM wparam, LPARAM lparam) {
    app.state.scale = HIWORD(wparam) / 96.0f;
    app.fonts.clear();
    const RECT* r = reinterpret_cast<const RECT*>(lparam);
    // Sends size messages before it returns, so the new scale has to be in place by now.
    SetWindowPos(app.window, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    repaint(app);
}

// Cases that return have dealt with the message; those that break also get the default handling
// below.
LRESULT handle(WindowApp& app, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_DESTROY:
            // The window still exists during WM_DESTROY, so its rectangle can still be read.
            save_placement(app);
            PostQuitMessage(0);
            return 0;
        case WM_SIZE:
            remember_normal_rect(app);
            repaint(app);
            break;
        case WM_MOVE: remember_normal_rect(app); break;
        case WM_PAINT: on_paint(app); return 0;
        case WM_PRINTCLIENT: paint(app, reinterpret_cast<HDC>(wparam)); return 0;
        // Reports the background as erased; letting Windows fill it first would flicker before
        // each paint.
        case WM_ERASEBKGND: return 1;
        case WM_SETCURSOR:
            // Only the client area gets the hand; on the frame the default handling must choose
            // the sizing cursors.
            if (LOWORD(lparam) == HTCLIENT && app.state.pointer.hover) {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                return TRUE;
            }
            break;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
            // Layout units to pixels: at scale 1.5 the minimum is 570 x 630.
            info->ptMinTrackSize.x = static_cast<LONG>(kMinTrackWidth * app.state.scale);
            info->ptMinTrackSize.y = static_cast<LONG>(kMinTrackHeight * app.state.scale);
            return 0;
        }
        case WM_KEYDOWN: on_key(app, wparam); return 0;
        case WM_CHAR: on_char(app, wparam); return 0;
        case WM_TIMER: on_timer(app, wparam); return 0;
        case WM_MOUSEMOVE: on_mouse_move(app, lparam); return 0;
        case WM_LBUTTONDOWN: {
            const POINT p = client_point(lparam);
            // The press is only remembered; the action waits for the release in on_button_up.
            app.state.pointer.pressed = hit_test_client(app.state, static_cast<float>(p.x), static_cast<float>(p.y));
            return 0;
        }
        case WM_LBUTTONUP: on_button_up(app, lparam); return 0;
        case WM_MOUSEWHEEL: on_wheel(app, wparam, lparam); return 0;
        case WM_MOUSELEAVE:
            app.state.pointer.tracking_mouse = false;
            if (app.state.pointer.hover) {
                app.state.pointer.hover.reset();
                repaint(app);
            }
            return 0;
        case WM_EXITSIZEMOVE:
            // Comes once when a drag or resize ends, so the file is not written for every step in
            // between.
            save_placement(app);
            repaint(app);
            return 0;
        case WM_DPICHANGED: on_dpi_changed(app, wparam, lparam); return 0;
        default: break;
    }
    return DefWindowProcW(app.window, message, wparam, lparam);
}

// Exceptions must not pass through the Windows code that calls this, so each one is caught and
// logged, and the message gets default handling. The same default serves messages that arrive
// without a g_app or for a different window.
LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        if (g_app == nullptr || (g_app->window != nullptr && g_app->window != window)) {
            return DefWindowProcW(window, message, wparam, lparam);
        }
        // The first messages arrive before CreateWindowExW returns, and the handlers already use
        // app.window, so the handle is taken from the message.
        if (g_app->window == nullptr) g_app->window = window;
        return handle(*g_app, message, wparam, lparam);
    } catch (...) {
        append_to_log("Fenster: unerwarteter Fehler bei Nachricht " + std::to_string(message));
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

// --- creation -------------------------------------------------------------

bool register_class(const WindowApp& app) {
    WNDCLASSEXW wc{sizeof wc};
    // Any change of width or height invalidates the whole client area, as the layout depends on
    // both.
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = app.icon48.get();
    wc.hIconSm = app.icon16.get();
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kMainWindowClass;
    // The class stays registered when run_window returns, so finding it already there is no
    // failure.
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

int run_window(const std::vector<std::string>& start_messages, const std::optional<WindowPosition>& position) {
    set_dpi_awareness();
    GdiplusSession gdiplus;

    auto opened = open_and_list_cards(0, system_driver());
    std::vector<CardView> cards;
    std::optional<AdlLibrary> adl;
    std::string card_error;
    if (opened) {
        for (GpuCard& card : opened->second) cards.push_back({std::move(card)});
        adl.emplace(std::move(opened->first));
    } else {
        card_error = opened.error();
    }

    WindowApp app;
    app.icon48.reset(load_program_icon(48));
    app.icon16.reset(load_program_icon(16));
    const float start_scale = static_cast<float>(dpi_for(nullptr)) / 96.0f;
    app.state = make_window_state(load_window_state(), cards.size());
    app.state.cards = std::move(cards);
    app.state.card_error = std::move(card_error);
    app.state.scale = start_scale;
    app.state.now = local_now();
    app.adl = std::move(adl);
    app.actions.services = {app.adl ? &*app.adl : nullptr,           &windows_tools(),      adlx_editor_card,
                            [] { return scan_store_suggestions(); }, tray_cards_left_alone, take_card_back_in_tray};
    app.readings.start(app.state);
    read_start_state(app.state, windows_tools());
    app.state.header.active_game = read_active_game(process_image_path);
    if (start_messages.empty()) {
        app.state.overview.log.text = std::string(kReadyText);
    } else {
        set_log_lines(app.state, start_messages);
    }
    // One read of the store for the colours and the settings page.
    const SettingsStore store = load_settings();
    read_thresholds_and_price(app.state, store);
    load_settings_page(app.state, store);
    fill_profiles(app.state);
    if (!register_class(app)) return 1;
    g_app = &app;
    const int default_width = static_cast<int>(kDefaultWidth * start_scale);
    const int default_height = static_cast<int>(kDefaultHeight * start_scale);
    std::optional<ScreenRect> requested = saved_placement(app.state.ui_state, attached_monitors());
    if (!requested && position) requested = ScreenRect{position->x, position->y, default_width, default_height};
    const ScreenRect placed =
        opening_rect(requested, default_width, default_height, work_area_near(requested),
                     static_cast<int>(kMinTrackWidth * start_scale), static_cast<int>(kMinTrackHeight * start_scale));
    HWND window = CreateWindowExW(0, kMainWindowClass, L"Taktwerk", WS_OVERLAPPEDWINDOW, placed.x, placed.y,
                                  placed.width, placed.height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        g_app = nullptr;
        return 1;
    }
    app.window = window;
    app.state.scale = static_cast<float>(dpi_for(window)) / 96.0f;
    dark_title_bar(window);
    refresh_cards(app);

    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    if (const auto card = edit_card_from(environment_variable("TAKTWERK_BEARBEITEN"), app.state.cards.size())) {
        toggle_value_editor(app.actions, *card);
        repaint(app);
    }
    SetForegroundWindow(window);
    SetTimer(window, kCardTimer, kCardPeriodMs, nullptr);
    SetTimer(window, kMonitorTimer, kMonitorPeriodMs, nullptr);
    SetTimer(window, kHistoryTimer, kUpkeepPeriodMs, nullptr);
    SetTimer(window, kGamesTimer, kUpkeepPeriodMs, nullptr);
    refresh_monitoring(app, 0);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    g_app = nullptr;
    return 0;
}

int open_or_raise_window(const LaunchOptions& options) {
    // When the variable is set, whatever its value, a new window is opened even if one is already
    // there. Otherwise an existing window is raised, and a new one opens only if that fails.
    if (!environment_variable("TAKTWERK_BEARBEITEN")) {
        if (raise_main_window()) return 0;
    }
    return run_window({}, options.window_pos);
}

}  // namespace tw
