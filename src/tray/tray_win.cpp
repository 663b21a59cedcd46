// The tray window: routes messages and timers to the core (watch cycle,
// games) and shows the state in the notification area. No decisions here.
#include "tray/tray_win.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>

#include "adl/adl_library_win.h"
#include "base/app_paths.h"
#include "base/command_line.h"
#include "base/handle_win.h"
#include "base/log.h"
#include "base/own_windows.h"
#include "base/own_windows_win.h"
#include "base/paths.h"
#include "base/process_win.h"
#include "base/system.h"
#include "base/system_tools_win.h"
#include "base/wide_win.h"
#include "cpu/cpu_monitor_win.h"
#include "energie/cpu_plan.h"
#include "spiele/active_game.h"
#include "spiele/game_switch.h"
#include "spiele/lower_case.h"
#include "spiele/process_list_win.h"
#include "sicherheitsnetz/safety_net_file.h"
#include "smart/smart_win.h"
#include "tray/adl_tray_driver.h"
#include "tray/monitoring_tick.h"
#include "tray/recorder_tick.h"
#include "tray/tray_icon.h"
#include "tray/tray_safety_net.h"
#include "tray/watch_cycle.h"
#include "ueberwachung/sampler_win.h"
#include "update/autostart.h"
#include "update/update_worker_win.h"
#include "verlauf/history_block_win.h"

namespace tw {
namespace {

namespace msg = tray_message;

// Each id names one timer on the tray window and comes back as wparam of WM_TIMER in on_timer.
// SetTimer with an id that is already running replaces that timer, so ids must stay distinct.
enum TimerId : UINT_PTR {
    kWatchTimer = 1,
    kDelayedCycleTimer = 2,
    kMonitoringTimer = 3,
    kUpdateTimer = 4,
    kStartUpdateTimer = 5,
    kGamesTimer = 6,
    kRecorderTimer = 7,
};
constexpr UINT kWatchPeriodMs = 30'000;
constexpr UINT kMonitoringPeriodMs = kMonitoringPeriodS * 1000;
constexpr UINT kGamesPeriodMs = 2'000;
constexpr UINT kRecorderPeriodMs = 1'000;
constexpr UINT kUpdatePeriodMs = 21'600'000;  // 6 h
constexpr UINT kStartUpdateDelayMs = 60'000;
// Both delays arm kDelayedCycleTimer, so the later event sets the due time. A driver event at 0 s
// is due at 3 s; a display change at 1 s moves that to 9 s.
constexpr UINT kDriverEventDelayMs = 3'000;
constexpr UINT kDisplayChangeDelayMs = 8'000;
constexpr UINT kIconId = 1;

// TrackPopupMenu returns 0 when the user dismisses the menu, so 0 must stay free of a real
// command; run_menu_command lets it fall through to its default.
enum MenuCommand : UINT {
    kMenuNone = 0,
    kMenuOpen = 1,
    kMenuReload = 2,
    kMenuMonitoring = 3,
    kMenuAutostart = 4,
    kMenuQuit = 5,
    kMenuUpdate = 6,
    kMenuAutoSwitch = 7,
};

struct TrayApp;
TrayApp* g_tray = nullptr;  // the tray's one state record, used on its window thread only

// Carries out what the core asks of the shell. It keeps no icon state of its own: each call builds
// its data anew from the TrayApp it refers to, which must therefore outlive it.
class NotificationArea : public TrayShell {
public:
    explicit NotificationArea(TrayApp& app) : app_(app) {}
    void log(std::string_view line) override { append_to_log(line); }
    void balloon(std::string_view title, std::string_view text, BalloonIcon icon) override;
    void refresh_icon() override { show_icon(NIM_MODIFY); }
    void start_delayed_cycle(unsigned delay_ms) override;
    // The pair of -1 values is the Windows request to take as many pages as possible out of the
    // working set; they come back on demand when touched.
    void trim_working_set() override { SetProcessWorkingSetSize(GetCurrentProcess(), SIZE_T(-1), SIZE_T(-1)); }
    MonitoringSources monitoring_sources(const std::vector<GpuCard>& cards) override;
    NetTime now() override { return net_time_now(); }
    std::optional<std::string> foreground_program() override;
    std::vector<std::string> programs_with_driver_access() override {
        return programs_with_driver_libraries(GetCurrentProcessId());
    }
    bool any_running(const std::vector<std::string>& file_names) override;
    void show_icon(DWORD operation);
    void remove_icon();

private:
    NOTIFYICONDATAW icon_data(UINT flags) const;
    TrayApp& app_;
};

// Fits SystemSampler to the core's MonitorSampler interface, with daily write tracking and the
// process counter switched on. The recorder's sampler is created with default options instead.
class PdhMonitorSampler : public MonitorSampler {
public:
    explicit PdhMonitorSampler(const std::vector<GpuCard>& cards)
        : sampler_(create_system_sampler(cards, {.track_daily_writes = true, .with_process_counter = true})) {}
    std::size_t gpu_memory_adapters() const override { return sampler_.gpu_memory_adapters(); }
    SystemSample sample(double seconds_since_previous) override { return sampler_.sample(seconds_since_previous); }

private:
    SystemSampler sampler_;
};

MonitoringSources NotificationArea::monitoring_sources(const std::vector<GpuCard>& cards) {
    return {std::make_unique<PdhMonitorSampler>(cards), start_smart_thread(true)};
}

// The one-second recorder's view of the machine.
class MachineSources : public RecorderSources {
public:
    explicit MachineSources(TrayApp& app) : app_(app) {}
    std::optional<std::int64_t> settings_modified_time() override {
        return file_modified_time(app_paths::settings_file());
    }
    SettingsStore read_settings() override { return load_settings(); }
    std::optional<GpuSensors> card_sensors(const GpuCard& card) override;
    std::optional<CpuSample> cpu_sample() override;
    SystemSample recorder_sample(const std::vector<GpuCard>& cards, double interval_s) override;
    // Counts sleep too, so a suspended PC shows up as a gap.
    double monotonic_s() override { return static_cast<double>(GetTickCount64()) / 1000.0; }
    LocalTime local_time() override { return local_now(); }
    Status save(const ElectricityCounters& counters) override { return save_counters(counters); }
    void log(std::string_view line) override { append_to_log(line); }

private:
    TrayApp& app_;
};

// shell, machine and guard all point back at this record, so it must never be copied or moved;
// create_tray_window puts it on the heap and only the pointer changes hands.
struct TrayApp {
    TrayState state;
    AdlTrayDriver driver{{open_adl_library, desktop_displays}};
    NotificationArea shell{*this};
    SafetyNetGuard guard{[this] { return shell.now(); }};
    HWND window = nullptr;
    UniqueIcon icon_base;
    UniqueIcon icon_yellow;
    UniqueIcon icon_red;
    UINT taskbar_created = 0;
    WindowsProcessList processes;
    std::optional<HistoryBlock> history_block;
    std::optional<CpuMonitor> cpu;
    // Kept apart from the sampler made in monitoring_sources: each is given the time since its own
    // previous sample, and the two are read at different rates.
    std::optional<SystemSampler> recorder_sampler;
    MachineSources machine{*this};
    const ULONGLONG start_ms = GetTickCount64();

    // A tinted icon that could not be made is empty, and the base icon then stands in for it, so a
    // failed tint costs the colour but not the icon.
    HICON current_icon() const {
        if (state.traffic_light == kLevelYellow && icon_yellow) return icon_yellow.get();
        if (state.traffic_light == kLevelRed && icon_red) return icon_red.get();
        return icon_base.get();
    }
    // Cycles started from this file go through here, so the window property is renewed after each
    // of them, even when watch_cycle returned early.
    void cycle(const WatchCycle& cycle) {
        watch_cycle(state, driver, shell, cycle);
        const auto left_alone = static_cast<std::uintptr_t>(cards_left_alone(state));
        // The number itself is stored in the HANDLE, not a pointer to it, so nothing has to be
        // allocated or freed and another process can read it from the window.
        SetPropW(window, msg::kCardsLeftAloneProperty, reinterpret_cast<HANDLE>(left_alone));
    }
    GameContext games() {
        return {state.games, state.cards, state.written, driver, guard, shell, GetCurrentProcessId()};
    }
    double seconds_since_start() const { return static_cast<double>(GetTickCount64() - start_ms) / 1000.0; }
    // The tw:: prefix is needed because this method hides the free function of the same name.
    void monitoring_tick() { tw::monitoring_tick(state, shell, machine.monotonic_s(), local_now()); }
};

std::optional<GpuSensors> MachineSources::card_sensors(const GpuCard& card) {
    return app_.driver.sensors(card);
}

// Gives no value until start_measuring has filled app_.cpu.
std::optional<CpuSample> MachineSources::cpu_sample() {
    if (!app_.cpu) return std::nullopt;
    return app_.cpu->sample();
}

// The sampler is built on the first call, with that call's cards, and then kept, because each
// later sample is measured against the one before it.
SystemSample MachineSources::recorder_sample(const std::vector<GpuCard>& cards, double interval_s) {
    if (!app_.recorder_sampler) app_.recorder_sampler.emplace(create_system_sampler(cards, SamplerOptions{}));
    return app_.recorder_sampler->sample(interval_s);
}

// Capacity counts the terminator and must be at least 1, since capacity - 1 is unsigned. A buffer
// of 64 takes up to 63 characters and the closing zero; shorter text is copied whole.
void copy_cut(wchar_t* target, std::size_t capacity, std::string_view text) {
    const std::wstring wide = to_wide(text).substr(0, capacity - 1);
    std::copy(wide.begin(), wide.end(), target);
    target[wide.size()] = L'\0';
}

// The shell identifies the icon by window and id together, so add, modify and delete must all
// start from this same pair. Fields not named in flags stay zero and are ignored.
NOTIFYICONDATAW NotificationArea::icon_data(UINT flags) const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = app_.window;
    data.uID = kIconId;
    data.uFlags = flags;
    return data;
}

// NIM_ADD creates the icon, at start and after the taskbar was rebuilt; NIM_MODIFY updates the
// existing one. Either way message, icon and tooltip are sent together, so the icon shows the
// current state at once.
void NotificationArea::show_icon(DWORD operation) {
    NOTIFYICONDATAW data = icon_data(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    data.uCallbackMessage = msg::kSymbol;
    data.hIcon = app_.current_icon();
    // The tooltip is already cut to what the buffer holds.
    copy_cut(data.szTip, std::size(data.szTip), tray_tooltip(app_.state));
    // Without a notification area (no shell yet, or none at all) the tray
    // runs on without an icon; "TaskbarCreated" adds it later.
    Shell_NotifyIconW(operation, &data);
}

void NotificationArea::remove_icon() {
    NOTIFYICONDATAW data = icon_data(0);
    Shell_NotifyIconW(NIM_DELETE, &data);
}

// With NIF_INFO alone the shell leaves the icon and tooltip as they are. The balloon hangs on the
// existing icon, so without one nothing appears.
void NotificationArea::balloon(std::string_view title, std::string_view text, BalloonIcon icon) {
    NOTIFYICONDATAW data = icon_data(NIF_INFO);
    copy_cut(data.szInfo, std::size(data.szInfo), text);
    copy_cut(data.szInfoTitle, std::size(data.szInfoTitle), title);
    data.dwInfoFlags = icon == BalloonIcon::Error     ? NIIF_ERROR
                       : icon == BalloonIcon::Warning ? NIIF_WARNING
                                                      : NIIF_INFO;
    Shell_NotifyIconW(NIM_MODIFY, &data);
}

// Names are lowered before the lookup and the set merges those that differ only in case:
// "Game.exe" and "game.EXE" are searched once. One running match is enough.
bool NotificationArea::any_running(const std::vector<std::string>& file_names) {
    std::set<std::string> names;
    for (const std::string& name : file_names) names.insert(lower_case(name));
    return !app_.processes.running(names).empty();
}

// There may be no foreground window, for example while the focus changes. The lookup then leaves
// process_id at 0, which is reported as no program.
std::optional<std::string> NotificationArea::foreground_program() {
    DWORD process_id = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &process_id);
    if (process_id == 0) return std::nullopt;
    return process_image_path(process_id);
}

// Acts as a one-shot, because on_timer kills the timer when it fires. Calling it again before that
// restarts the wait, so several requests end in one cycle.
void NotificationArea::start_delayed_cycle(unsigned delay_ms) {
    SetTimer(app_.window, kDelayedCycleTimer, delay_ms, nullptr);
}

std::string program_path() {
    return own_program_path().value_or("");
}

std::string program_folder_file(const char* name) {
    return join_path(parent_path(program_path()), name);
}

// A new process is started only when no open window could be raised. Its argument list is empty,
// so it does not inherit the tray's own switches.
void open_main_window() {
    if (raise_main_window()) return;
    const std::string exe = program_path();
    (void)start_detached_process(exe, build_command_line(exe, {}));  // nothing to tell when it fails
}

// The settings are read afresh before one key is changed, so other values saved in the meantime
// survive.
void toggle_monitoring(TrayApp& app) {
    app.state.monitoring = !app.state.monitoring;
    SettingsStore settings = load_settings();
    settings.set("UEBERWACHEN", app.state.monitoring ? "1" : "0");
    (void)save_settings(settings);  // the switch holds for this run even when the file cannot be written
    append_to_log(std::string("Tray: Überwachung ") + (app.state.monitoring ? "an" : "aus"));
    // The cycle is not forced, so after switching off it merely refreshes the icon and returns
    // before the reason is used; that is why the reason can always say "an".
    app.cycle({"Überwachung an", false, false});
}

// Shared by the menu, the kQuit message and an update that asks for it. An active game is switched
// back first, while the driver, safety net and icon are still in service.
void quit(TrayApp& app) {
    if (app.state.games.active_game) {
        append_to_log("Tray beendet: zurück aufs Grundprofil");
        GameContext games = app.games();
        switch_game(games, std::nullopt);
    }
    save_electricity_on_exit(app.state, app.machine);
    end_safety_net();
    app.shell.remove_icon();
    // Only posts WM_QUIT: the current handler still runs to its end, then run_message_loop leaves
    // its loop.
    PostQuitMessage(0);
}

// The file is read again, but the switch is flipped from the tray's state, which is what the menu
// showed: with true in the tray and false in the file, false is written.
void toggle_auto_switch(TrayApp& app) {
    auto games = load_games();
    if (games) {
        games->automatic = !app.state.games.detection.games.automatic;
        // A failed save replaces the games with its error, so load and save failures share the
        // balloon below and the tray's state stays untouched.
        if (auto saved = save_games(*games); !saved) games = fail(saved.error());
    }
    if (!games) {
        app.shell.balloon("Taktwerk", "Spiele: " + games.error(), BalloonIcon::Info);
        return;
    }
    // The whole loaded list is taken over, not just the switch, so other edits in the file take
    // effect here too.
    app.state.games.detection.games = *games;
    append_to_log(std::string("Tray: Spiele automatisch umschalten ") + (games->automatic ? "an" : "aus"));
}

// The autostart state is queried again at the click, as it can have changed since the menu was
// built.
void toggle_autostart(TrayApp& app) {
    const auto switched = switch_autostart(windows_tools(), autostart_state(windows_tools()));
    if (switched) {
        append_to_log("Tray: " + *switched);
    } else {
        app.shell.balloon("Taktwerk", "Autostart: " + switched.error(), BalloonIcon::Info);
    }
}

// The check answers later through kUpdateResult, which leads to report_update. Only a user who
// asked is told that no new check began, so "manuell" must match the reason passed by
// run_menu_command.
void start_update(TrayApp& app, const std::string& reason) {
    if (!update::start_update_check(app.window, msg::kUpdateResult, reason) && reason == "manuell") {
        app.shell.balloon("Taktwerk", update::kAlreadyRunning, BalloonIcon::Info);
    }
}

void report_update(TrayApp& app) {
    const auto report = update::take_update_report();
    if (!report) return;
    append_to_log(report->log_line);
    if (report->balloon) app.shell.balloon("Taktwerk", *report->balloon, BalloonIcon::Info);
    // Quitting comes last, because quit removes the icon that the balloon needs.
    if (report->quit) quit(app);
}

void run_menu_command(TrayApp& app, UINT command) {
    switch (command) {
        case kMenuOpen: return open_main_window();
        // The two flags ask for a new driver connection and a forced pass. Forced means it runs
        // even with monitoring switched off, and that profiles already in force are loaded again.
        case kMenuReload: return app.cycle({"manuell", true, true});
        case kMenuMonitoring: return toggle_monitoring(app);
        case kMenuQuit: return quit(app);
        case kMenuAutoSwitch: return toggle_auto_switch(app);
        case kMenuAutostart: return toggle_autostart(app);
        case kMenuUpdate: return start_update(app, "manuell");
        default: return;
    }
}

// Built anew for each click, so the check marks and the active game are current. The chosen
// command runs only after the menu has closed.
void show_menu(TrayApp& app) {
    const UniqueMenu owned_menu(CreatePopupMenu());
    HMENU menu = owned_menu.get();
    const std::string game = app.state.games.active_game ? "aktiv: " + *app.state.games.active_game
                                                         : std::string("Kein Spiel aktiv (Grundprofil)");
    AppendMenuW(menu, MF_STRING | MF_GRAYED, kMenuNone, to_wide(game).c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kMenuOpen, L"Öffnen");
    AppendMenuW(menu, MF_STRING, kMenuReload, L"Jetzt neu laden");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING | (app.state.monitoring ? MF_CHECKED : 0), kMenuMonitoring, L"Überwachen");
    AppendMenuW(menu, MF_STRING | (app.state.games.detection.games.automatic ? MF_CHECKED : 0), kMenuAutoSwitch,
                L"Spiele automatisch umschalten");
    const AutostartState autostart = autostart_state(windows_tools());
    AppendMenuW(menu, MF_STRING | (autostart_menu_checked(autostart) ? MF_CHECKED : 0), kMenuAutostart,
                to_wide(autostart_menu_text(autostart)).c_str());
    AppendMenuW(menu, MF_STRING, kMenuUpdate, L"Nach Update suchen");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kMenuQuit, L"Beenden");
    POINT cursor{};
    GetCursorPos(&cursor);
    // Windows closes a notification-area menu on a click elsewhere only when its owner is the
    // foreground window; the WM_NULL posted afterwards completes that task switch, so the next
    // menu does not vanish at once.
    SetForegroundWindow(app.window);
    // TPM_RETURNCMD hands the chosen id back here instead of leaving it to WM_COMMAND. Messages
    // are still dispatched while the menu is open, so timers can change the state before the
    // command runs.
    const UINT command = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_BOTTOMALIGN, cursor.x, cursor.y, 0, app.window, nullptr));
    PostMessageW(app.window, WM_NULL, 0, 0);
    run_menu_command(app, command);
}

void on_timer(TrayApp& app, UINT_PTR id) {
    switch (id) {
        case kWatchTimer: return app.cycle({"Takt", false, false});
        case kDelayedCycleTimer:
            // Must come before the cycle: when the driver is unreachable, the cycle arms this same
            // timer for a retry, and a later KillTimer would cancel it.
            KillTimer(app.window, kDelayedCycleTimer);
            return app.cycle({"verzögert", true, false});
        case kUpdateTimer: return start_update(app, "automatisch");
        case kStartUpdateTimer: KillTimer(app.window, kStartUpdateTimer); return start_update(app, "Start");
        case kGamesTimer: {
            GameContext games = app.games();
            return games_tick(games, app.processes, app.seconds_since_start());
        }
        case kRecorderTimer: return recorder_tick(app.state, app.machine, app.shell);
        case kMonitoringTimer: return app.monitoring_tick();
        default: return;
    }
}

// Windows may end the process as soon as WM_ENDSESSION has been answered, so the saving is
// finished here and not left to the message loop. Unlike quit, it does not switch an active game
// back.
void end_session(TrayApp& app) {
    save_electricity_on_exit(app.state, app.machine);
    end_safety_net();
    append_to_log("Tray: Abmelden/Herunterfahren – strom.json gesichert");
}

LRESULT handle_message(TrayApp& app, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The id is known only at run time, so it cannot be a case label. It is 0 when registration
    // failed, and 0 is also WM_NULL, which show_menu posts; without the second test that would add
    // the icon again.
    if (message == app.taskbar_created && message != 0) {
        app.shell.show_icon(NIM_ADD);
        return 0;
    }
    switch (message) {
        case msg::kSymbol:
            // For this icon the low word of lparam holds the mouse message.
            if (LOWORD(lparam) == WM_LBUTTONDBLCLK) open_main_window();
            if (LOWORD(lparam) == WM_RBUTTONUP) show_menu(app);
            return 0;
        case msg::kDriverEvent:
            note_tray_driver_event(app.state, app.shell);
            // Every further event restarts the 3 seconds, so a burst leads to one cycle after the
            // last of them. A second tray start posts the same message.
            SetTimer(window, kDelayedCycleTimer, kDriverEventDelayMs, nullptr);
            return 0;
        case msg::kOpen: open_main_window(); return 0;
        case msg::kQuit: run_menu_command(app, kMenuQuit); return 0;
        case msg::kUpdateResult: report_update(app); return 0;
        case msg::kTakeCardBack:
            if (take_card_back(app.state, wparam)) app.cycle({"Fenster", false, false});
            return 0;
        case WM_DISPLAYCHANGE: SetTimer(window, kDelayedCycleTimer, kDisplayChangeDelayMs, nullptr); return 0;
        // Only agrees to the end of the session. Another program can still refuse it, so the
        // saving waits for WM_ENDSESSION with a nonzero wparam.
        case WM_QUERYENDSESSION: return TRUE;
        case WM_ENDSESSION:
            if (wparam) end_session(app);
            return 0;
        case WM_TIMER: on_timer(app, wparam); return 0;
        default: return DefWindowProcW(window, message, wparam, lparam);
    }
}

// Messages sent during CreateWindowExW arrive before app->window is set and get the default
// handling. Exceptions have to stop here, as they must not pass through the Windows code that
// called this procedure.
LRESULT CALLBACK tray_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (g_tray == nullptr || g_tray->window != window) return DefWindowProcW(window, message, wparam, lparam);
    try {
        return handle_message(*g_tray, window, message, wparam, lparam);
    } catch (...) {
        // A failed cycle must never end the tray: the next timer tries again.
        append_to_log("Tray: unerwarteter Fehler bei Nachricht " + std::to_string(message));
        return 0;
    }
}

// Reads a square colour icon as 32-bit BGRA. The result is empty for a null handle, an icon
// without a colour bitmap, a non-square one or a failed read.
std::optional<IconPixels> icon_pixels(HICON icon) {
    ICONINFO info{};
    if (icon == nullptr || !GetIconInfo(icon, &info)) return std::nullopt;
    // GetIconInfo hands out copies of both bitmaps.
    const UniqueBitmap colour(info.hbmColor);
    const UniqueBitmap mask(info.hbmMask);
    std::optional<IconPixels> pixels;
    BITMAP bitmap{};
    if (colour && GetObjectW(colour.get(), sizeof bitmap, &bitmap) && bitmap.bmWidth > 0 &&
        bitmap.bmWidth == bitmap.bmHeight) {
        // Four bytes per pixel and no row padding: a 16-pixel icon takes 16 × 16 × 4 = 1024 bytes.
        IconPixels read{bitmap.bmWidth, std::vector<std::uint8_t>(std::size_t(bitmap.bmWidth) * bitmap.bmWidth * 4)};
        BITMAPINFO format{};
        format.bmiHeader.biSize = sizeof format.bmiHeader;
        format.bmiHeader.biWidth = bitmap.bmWidth;
        format.bmiHeader.biHeight = -bitmap.bmHeight;  // top-down rows
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        const WindowDc screen;
        // GetDIBits returns the number of rows copied; anything short of the full height is
        // discarded, so no half-read image gets out.
        if (GetDIBits(screen.get(), colour.get(), 0, bitmap.bmHeight, read.bgra.data(), &format, DIB_RGB_COLORS) ==
            bitmap.bmHeight) {
            pixels = std::move(read);
        }
    }
    return pixels;
}

// Draws the dot onto a copy of the base icon's pixels and makes a new icon of it. If creation
// fails the result is empty, which current_icon allows for.
UniqueIcon tinted_icon(HICON base, Rgb colour) {
    IconPixels pixels = usable_icon_pixels(icon_pixels(base));
    draw_state_dot(pixels, colour);
    const UniqueBitmap colour_bitmap(CreateBitmap(pixels.width, pixels.width, 1, 32, pixels.bgra.data()));
    // Rows of a one-bit bitmap are padded to 16 bits: width 16 needs 2 bytes per row, 32 in all;
    // width 20 needs 4 per row, 80 in all. Zero bits mask nothing out, leaving transparency to the
    // alpha channel.
    const std::vector<std::uint8_t> mask(std::size_t((pixels.width + 15) / 16 * 2) * pixels.width, 0);
    const UniqueBitmap mask_bitmap(CreateBitmap(pixels.width, pixels.width, 1, 1, mask.data()));
    // CreateIconIndirect copies both bitmaps.
    ICONINFO info{TRUE, 0, 0, mask_bitmap.get(), colour_bitmap.get()};
    return UniqueIcon(CreateIconIndirect(&info));
}

// Fails only when the window cannot be created. An unreadable driver is logged and leaves the card
// list empty, and the first cycle connects again.
Result<std::unique_ptr<TrayApp>> create_tray_window() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    auto app = std::make_unique<TrayApp>();
    app->icon_base.reset(static_cast<HICON>(LoadImageW(
        instance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0)));
    app->state.monitoring = monitoring_enabled(load_settings());
    app->taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
    // Set before the window exists, since the window procedure looks here from the first message
    // on. The failure path clears it again because the record is destroyed on return.
    g_tray = app.get();

    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = tray_window_procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = msg::kWindowClass;
    RegisterClassExW(&window_class);
    // Never shown, but a real top-level window: a message-only window would miss broadcasts such
    // as "TaskbarCreated" and WM_DISPLAYCHANGE.
    app->window =
        CreateWindowExW(0, msg::kWindowClass, L"Taktwerk Tray", 0, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    if (app->window == nullptr) {
        g_tray = nullptr;
        return fail("Fenster nicht erstellt");
    }
    app->icon_yellow = tinted_icon(app->icon_base.get(), kYellowDot);
    app->icon_red = tinted_icon(app->icon_base.get(), kRedDot);

    if (auto cards = app->driver.reconnect()) {
        app->state.cards = std::move(*cards);
    } else {
        append_to_log("Tray (Start): Treiber noch nicht lesbar – " + cards.error());
    }
    return app;
}

// Only once the single-instance mutex is held: during an update the old tray
// saves its last counters and still owns the history block and the day's
// write tally until it ends.
void start_measuring(TrayApp& app) {
    app.state.electricity.counters = load_counters();
    app.history_block = HistoryBlock::create();
    if (app.history_block) {
        app.state.history.block = app.history_block->words();
    } else {
        append_to_log("Tray: Verlauf-Speicher nicht anlegbar – das Fenster zeigt dann keinen Verlauf");
    }
    app.cpu = create_cpu_monitor();
    build_monitoring_state(app.state, app.shell);
}

// Update mode waits for the old version to leave: 240 × 250 ms.
bool take_single_instance(UniqueHandle& mutex, bool update_mode) {
    constexpr int kUpdateRetries = 240;
    constexpr DWORD kUpdatePauseMs = 250;
    // Nobody takes ownership of the mutex; the existence of its name is the lock. GetLastError
    // must be read directly afterwards, as later calls can overwrite it.
    mutex.reset(CreateMutexW(nullptr, FALSE, L"Local\\TaktwerkTray"));
    if (GetLastError() != ERROR_ALREADY_EXISTS) return true;
    if (!update_mode) {
        // A second start does not run beside the first; it nudges the running tray into a delayed
        // cycle and leaves.
        if (HWND running = FindWindowW(msg::kWindowClass, nullptr)) {
            PostMessageW(running, msg::kDriverEvent, 0, 0);
        }
        return false;
    }
    for (int retry = 0; retry < kUpdateRetries; ++retry) {
        // The name exists as long as any process holds a handle to it. Without dropping our own
        // first, each retry would find the name taken, even after the old tray has gone. The
        // retries add up to about 60 seconds.
        mutex.reset();
        Sleep(kUpdatePauseMs);
        mutex.reset(CreateMutexW(nullptr, FALSE, L"Local\\TaktwerkTray"));
        if (GetLastError() != ERROR_ALREADY_EXISTS) return true;
    }
    return false;
}

int run_message_loop() {
    MSG message{};
    // GetMessageW returns 0 for WM_QUIT and -1 on an error; the test for > 0 ends the loop in both
    // cases.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

}  // namespace

int run_tray(const LaunchOptions& options) {
    (void)apply_cpu_profile_at_start(windows_tools());  // only when switched on; logs its own line
    const bool update_mode = std::ranges::find(options.args, "--nach-update") != options.args.end();
    std::unique_ptr<TrayApp> app;
    // An update creates its window before it waits for the mutex, so a failed start is noticed
    // while the old tray is still running. A normal start takes the mutex first and creates no
    // window when another tray holds it.
    if (update_mode) {
        auto created = create_tray_window();
        if (!created) {
            append_to_log("Tray (Update): Start fehlgeschlagen, alte Fassung bleibt – " + created.error());
            return 0;
        }
        app = std::move(*created);
        (void)write_file_atomic(program_folder_file("Taktwerk.bereit"), "ok");
    }
    UniqueHandle mutex;  // held until the process ends
    if (!take_single_instance(mutex, update_mode)) {
        g_tray = nullptr;  // in update mode the window outlives the record it was made for
        return 0;
    }
    if (!update_mode) {
        auto created = create_tray_window();
        if (!created) {
            append_to_log("Tray: Start fehlgeschlagen – " + created.error());
            return 0;
        }
        app = std::move(*created);
    }
    start_measuring(*app);
    (void)remove_file(program_folder_file("Taktwerk.alt.exe"));
    append_to_log("Tray gestartet");
    // Now minus the uptime gives the moment the system started, in whole seconds: 1,000,000 less
    // 3,600.4 gives 996,400.
    start_safety_net(app->state, app->shell, unix_time_now() - std::llround(seconds_since_system_start()));
    write_active_game(nullptr, GetCurrentProcessId());
    // The icon has to exist before the first cycle, whose refresh and balloons only modify it.
    app->shell.show_icon(NIM_ADD);
    // Forced, so the assigned profiles are handled once at start even when monitoring is off.
    app->cycle({"Start", true, true});
    app->monitoring_tick();
    // Without a callback each timer arrives as WM_TIMER in the window procedure, so ticks run one
    // after another on this thread, and first of all once the message loop is running.
    SetTimer(app->window, kGamesTimer, kGamesPeriodMs, nullptr);
    SetTimer(app->window, kRecorderTimer, kRecorderPeriodMs, nullptr);
    SetTimer(app->window, kWatchTimer, kWatchPeriodMs, nullptr);
    SetTimer(app->window, kMonitoringTimer, kMonitoringPeriodMs, nullptr);
    SetTimer(app->window, kUpdateTimer, kUpdatePeriodMs, nullptr);
    SetTimer(app->window, kStartUpdateTimer, kStartUpdateDelayMs, nullptr);
    const int exit_code = run_message_loop();
    app.release();  // the state record lives until the process ends
    return exit_code;
}

}  // namespace tw
