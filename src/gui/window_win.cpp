// The main window "TaktwerkFenster": creation, messages, timers, the
// double-buffered paint and the frame's actions. Layout and rules are core
// code (page_frame, window_state); this file translates Win32 to them.
#include <windows.h>
#include <dwmapi.h>
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "adl/adl_library_win.h"
#include "base/handle_win.h"
#include "base/log.h"
#include "base/own_windows.h"
#include "base/own_windows_win.h"
#include "base/paths.h"
#include "base/process_win.h"
#include "base/settings_store.h"
#include "base/system.h"
#include "base/system_tools_win.h"
#include "base/text.h"
#include "base/wide_win.h"
#include "cpu/cpu_monitor_win.h"
#include "energie/cpu_plan.h"
#include "energie/power_plan.h"
#include "gui/card_actions.h"
#include "gui/clipboard_win.h"
#include "gui/cpu_profile_block.h"
#include "gui/file_dialog_win.h"
#include "gui/frame_actions.h"
#include "gui/games_page.h"
#include "gui/gui_win.h"
#include "gui/hit_kinds.h"
#include "gui/overview_sections.h"
#include "gui/page_frame.h"
#include "gui/settings_page.h"
#include "gui/smart_task_button.h"
#include "profil/adrenalin_profile.h"
#include "profil/assignment.h"
#include "smart/smart_task.h"
#include "smart/smart_win.h"
#include "spiele/active_game.h"
#include "spiele/process_list_win.h"
#include "spiele/store_files_win.h"
#include "strom/electricity.h"
#include "ueberwachung/sampler_win.h"
#include "verlauf/history_block_win.h"

namespace tw {
namespace {

constexpr UINT_PTR kCardTimer = 1;
constexpr UINT_PTR kMonitorTimer = 2;
constexpr UINT_PTR kAnimationTimer = 3;
constexpr UINT_PTR kHistoryTimer = 4;
constexpr UINT_PTR kGamesTimer = 5;
constexpr UINT kCardPeriodMs = 2000;
constexpr UINT kMonitorPeriodMs = 5000;
constexpr UINT kAnimationPeriodMs = 16;
constexpr UINT kUpkeepPeriodMs = 1000;
constexpr COLORREF kTitleBarColour = RGB(15, 17, 23);
constexpr COLORREF kTitleTextColour = RGB(232, 234, 240);

struct WindowApp {
    WindowState state;
    HWND window = nullptr;
    FontCache fonts;
    UniqueIcon icon48;
    UniqueIcon icon16;
    std::optional<AdlLibrary> adl;
    std::optional<SystemSampler> sampler;
    std::optional<CpuMonitor> cpu;
    std::shared_ptr<SharedSmartResult> smart;
    // Set while an action runs: a click that arrives meanwhile (through the
    // modal loop of a message box) must not start a second one.
    bool in_action = false;
    // The rectangle before the window was minimised, for saving it then.
    std::optional<RECT> last_normal;
};

// The one process-wide state; only the window thread touches it.
WindowApp* g_app = nullptr;

// Before the window exists a null handle would invalidate every window.
void repaint(WindowApp& app) {
    if (app.window != nullptr) InvalidateRect(app.window, nullptr, FALSE);
}

void repaint_now(WindowApp& app) {
    if (app.window == nullptr) return;
    InvalidateRect(app.window, nullptr, FALSE);
    UpdateWindow(app.window);
}

int message_box(WindowApp& app, std::string_view text, std::string_view title, UINT type) {
    // Owned by the window: it is disabled while the box is open, so no click
    // can start a second action.
    return MessageBoxW(app.window, to_wide(text).c_str(), to_wide(title).c_str(), type);
}

const std::vector<FileFilter> kProgramFilters = {{"Programme (*.exe)", "*.exe"}, {"Alle Dateien", "*.*"}};

std::string documents_folder() { return join_path(environment_variable("USERPROFILE").value_or(""), "Documents"); }

// --- data -----------------------------------------------------------------

void start_animation(WindowApp& app);
void follow_readings(WindowApp& app);

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    for (std::string_view line : split_lines(text)) lines.emplace_back(line);
    return lines;
}

void fill_profiles(WindowApp& app) {
    const std::vector<std::string> files = list_profile_folder();
    const SettingsStore store = load_settings();
    std::vector<GpuCard> cards;
    for (const CardView& view : app.state.cards) cards.push_back(view.card);
    for (CardView& view : app.state.cards) {
        view.profiles = files;
        view.assigned = 0;
        if (const auto file = profile_of_card(view.card, cards, store)) {
            const auto found = std::ranges::find_if(files, [&](const std::string& f) {
                return equals_ignoring_ascii_case(f, *file);
            });
            if (found != files.end()) view.assigned = static_cast<std::size_t>(found - files.begin()) + 1;
        }
    }
}

std::vector<GpuCard> card_list(const WindowApp& app) {
    std::vector<GpuCard> cards;
    for (const CardView& view : app.state.cards) cards.push_back(view.card);
    return cards;
}

void read_thresholds_and_price(WindowApp& app, const SettingsStore& store) {
    app.state.thresholds = load_thresholds(store);
    app.state.price_per_kwh = electricity_price(store);
}

// "strom.json" as the tray's electricity counter last saved it.
bool refresh_electricity(WindowApp& app) {
    auto figures = electricity_figures(load_counters());
    const bool changed = figures.has_value() != app.state.electricity.has_value() ||
                         (figures && (figures->today_kwh != app.state.electricity->today_kwh ||
                                      figures->month_kwh != app.state.electricity->month_kwh ||
                                      figures->time != app.state.electricity->time));
    app.state.electricity = std::move(figures);
    return changed;
}

void read_games(WindowApp& app) {
    auto games = load_games();
    if (games) {
        app.state.games = std::move(*games);
    } else {
        app.state.games.reset();
        app.state.games_page.message = games.error();
    }
}

std::string own_exe_path() { return own_program_path().value_or(""); }

std::optional<std::string> foreground_program_path() {
    HWND window = GetForegroundWindow();
    if (window == nullptr) return std::nullopt;
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
    if (process_id == 0) return std::nullopt;
    return process_image_path(process_id);
}

double monotonic_s() { return static_cast<double>(GetTickCount64()) / 1000.0; }

// Timer 5: the active game, the list as the tray or another window left it,
// and the foreground capture's countdown.
void games_upkeep(WindowApp& app) {
    bool changed = take_games_files(app.state, read_active_game(process_image_path), load_games());
    if (capture_running(app.state)) {
        if (capture_due(app.state, monotonic_s())) finish_capture(app.state, foreground_program_path(), own_exe_path());
        changed = true;
    }
    if (changed) repaint(app);
}

ProfileStatus card_profile_status(const CardView& view, const Result<CardTuning>& tuning) {
    const auto file = assigned_profile(view);
    if (!file) return {};
    if (!tuning) return {ProfileStatus::Kind::Error, 0, tuning.error()};
    const auto profile = read_profile(profile_path(*file));
    if (!profile) return {ProfileStatus::Kind::Error, 0, profile.error()};
    return profile_status(compare_profile(*profile, *tuning, view.card, *file));
}

// Timer 1: electricity, and per card sensors, tuning values and the status
// against its profile.
void refresh_cards(WindowApp& app) {
    if (app.state.open_card_list) return;
    bool changed = refresh_electricity(app);
    if (app.adl) {
        for (CardView& view : app.state.cards) {
            const GpuSensors sensors = read_sensors(*app.adl, view.card.adapter_index);
            const Result<CardTuning> tuning = read_tuning(*app.adl, view.card);
            std::optional<TuningValues> values;
            if (tuning) values = tuning->values;
            const std::string settings = tuning ? settings_summary(tuning->limits, tuning->values) : tuning.error();
            changed = settings != view.settings_text || changed;
            view.settings_text = settings;
            changed = update_card(view, sensors, std::move(values), card_profile_status(view, tuning)) || changed;
        }
    }
    update_hotspot_levels(app.state);
    follow_readings(app);
    app.state.now = local_now();
    if (changed) repaint(app);
}

// Timer 2: system and CPU sample.
void refresh_monitoring(WindowApp& app, double seconds) {
    bool changed = false;
    if (app.sampler) {
        app.state.sample = app.sampler->sample(seconds);
        changed = true;
    }
    if (app.cpu) {
        app.state.cpu_sample = app.cpu->sample();
        app.state.cpu_power_w = app.state.cpu_sample->package_power_w;
        changed = true;
    }
    if (app.smart && app.smart->deliveries() != app.state.smart_deliveries) {
        app.state.smart_deliveries = app.smart->deliveries();
        if (auto drives = app.smart->latest()) app.state.smart = std::move(*drives);
        update_drive_levels(app.state);
        changed = true;
    }
    follow_readings(app);
    if (changed) repaint(app);
}

// --- animation and UI state -----------------------------------------------

double now_ms() { return static_cast<double>(GetTickCount64()); }

// New readings: the figures glide to them.
void follow_readings(WindowApp& app) {
    if (update_gauges(app.state)) start_animation(app);
}

void start_animation(WindowApp& app) {
    if (app.state.animation_running || app.window == nullptr) return;
    app.state.animation_running = true;
    app.state.last_tick_ms = now_ms();
    SetTimer(app.window, kAnimationTimer, kAnimationPeriodMs, nullptr);
}

void animate(WindowApp& app) {
    const bool moving = animation_step(app.state, now_ms());
    repaint(app);
    if (!moving) {
        KillTimer(app.window, kAnimationTimer);
        app.state.animation_running = false;
    }
}

std::vector<ScreenRect> attached_monitors() {
    std::vector<ScreenRect> monitors;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
            MONITORINFO info{sizeof info};
            if (GetMonitorInfoW(monitor, &info)) {
                const RECT& r = info.rcMonitor;
                reinterpret_cast<std::vector<ScreenRect>*>(data)->push_back(
                    {r.left, r.top, r.right - r.left, r.bottom - r.top});
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

void save_ui_state(WindowApp& app) {
    if (app.state.mock) return;
    app.state.ui_state = ui_state_to_save(app.state.ui_state, app.state);
    save_window_state(app.state.ui_state);
}

void remember_normal_rect(WindowApp& app) {
    RECT r{};
    if (!IsIconic(app.window) && !IsZoomed(app.window) && GetWindowRect(app.window, &r)) app.last_normal = r;
}

void save_placement(WindowApp& app) {
    if (app.state.mock) return;
    // A minimised window keeps its last normal placement.
    RECT window{};
    if (IsIconic(app.window)) {
        if (!app.last_normal) return save_ui_state(app);
        window = *app.last_normal;
    } else if (!GetWindowRect(app.window, &window)) {
        return save_ui_state(app);
    }
    const HMONITOR monitor = MonitorFromRect(&window, MONITOR_DEFAULTTONULL);
    MONITORINFO info{sizeof info};
    if (monitor != nullptr && GetMonitorInfoW(monitor, &info)) {
        const RECT& m = info.rcMonitor;
        store_placement(app.state.ui_state, {m.left, m.top, m.right - m.left, m.bottom - m.top},
                        {window.left, window.top, window.right - window.left, window.bottom - window.top});
    }
    save_ui_state(app);
}

// --- actions --------------------------------------------------------------

void show_help(WindowApp& app) {
    message_box(app, kHelpText, kHelpTitle, MB_OK | MB_ICONINFORMATION);
}

void refresh_all(WindowApp& app) {
    fill_profiles(app);
    app.state.autostart = autostart_state(windows_tools());
    read_thresholds_and_price(app, load_settings());
    refresh_cards(app);
}

void switch_autostart_action(WindowApp& app) {
    const auto switched = switch_autostart(windows_tools(), app.state.autostart);
    app.state.autostart = autostart_state(windows_tools());
    if (!switched) {
        set_log_lines(app.state, {"Autostart: FEHLER – " + switched.error()});
        repaint_now(app);
        message_box(app, switched.error(), "Taktwerk", MB_OK | MB_ICONERROR);
        return;
    }
    set_log_lines(app.state, lines_of(*switched));
}

void compare_action(WindowApp& app) {
    if (app.state.cards.empty() || !app.adl) return;
    std::vector<std::string> lines = {"Vergleich " + format_time_stamp(local_now()) + " (ändert nichts)", ""};
    const std::vector<GpuCard> cards = card_list(app);
    for (std::size_t i = 0; i < app.state.cards.size(); ++i) {
        CardView& view = app.state.cards[i];
        const auto comparison = compare_card(*app.adl, view.card, cards);
        set_compare_status(view, comparison);
        for (std::string& line : compare_log_lines(view, static_cast<int>(i + 1), comparison)) {
            lines.push_back(std::move(line));
        }
    }
    set_log_lines(app.state, lines);
}

void apply_action(WindowApp& app) {
    if (app.state.cards.empty() || !app.adl) return;
    const bool any = std::ranges::any_of(app.state.cards, [](const CardView& v) { return v.assigned != 0; });
    if (!any) {
        message_box(app, kNoProfileAssigned, "Taktwerk", MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (message_box(app, apply_question(app.state.cards), "Taktwerk – Anwenden", MB_YESNO | MB_ICONQUESTION) !=
        IDYES) {
        return;
    }
    KillTimer(app.window, kCardTimer);
    for (CardView& view : app.state.cards) {
        if (view.assigned == 0) continue;
        view.status = CardStatus::Loading;
        view.status_text = "Wird geladen …";
    }
    repaint_now(app);
    std::vector<std::string> lines = {"Anwenden " + format_time_stamp(local_now())};
    const std::vector<GpuCard> cards = card_list(app);
    for (std::size_t i = 0; i < app.state.cards.size(); ++i) {
        CardView& view = app.state.cards[i];
        if (view.assigned == 0) continue;
        const ApplyReport report = apply_card(*app.adl, view.card, cards);
        view.status = report.ok ? CardStatus::Done : CardStatus::Failed;
        view.status_text = outcome_text(report);
        const std::string line =
            card_label(view.card, static_cast<int>(i + 1)) + " (SUBSYS " + view.card.subsys + "): " + view.status_text;
        append_to_log(line);
        lines.push_back(line);
    }
    lines.emplace_back();
    lines.push_back("Protokoll: " + log_path());
    set_log_lines(app.state, lines);
    refresh_cards(app);
    SetTimer(app.window, kCardTimer, kCardPeriodMs, nullptr);
}

void choose_program_action(WindowApp& app) {
    if (capture_running(app.state)) return;
    const auto path =
        choose_existing_file(app.window, "Programm für Spiele & Programme wählen", kProgramFilters, documents_folder());
    if (path) add_program_to_page(app.state, *path, std::nullopt, own_exe_path());
}

void add_suggestion_action(WindowApp& app, std::size_t index) {
    const auto choose = [&](const StoreSuggestion& suggestion) {
        return choose_existing_file(app.window, choose_program_title(suggestion.name), kProgramFilters,
                                    suggestion.folder);
    };
    add_suggestion(app.state, index, choose, file_exists, own_exe_path());
}

void remove_game_action(WindowApp& app, std::size_t index) {
    if (!app.state.games || index >= app.state.games->entries.size()) return;
    const std::string question = remove_question(app.state.games->entries[index]);
    if (message_box(app, question, "Taktwerk – Entfernen", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    remove_game(app.state, index);
}

void slot_action(WindowApp& app, std::size_t entry, std::size_t slot) {
    const auto device_id_of = [](const std::string& file) -> std::optional<std::string> {
        const auto profile = read_profile(profile_path(file));
        return profile ? std::optional<std::string>(profile->dev_id) : std::nullopt;
    };
    click_slot(app.state, entry, slot, slot_options(app.state, slot, list_profile_folder(), device_id_of));
}

// --- CPU profile and SMART task -----------------------------------------------

bool cpu_hybrid(const WindowState& state) { return state.cpu_sample && state.cpu_sample->hybrid; }

void cpu_edit_action(WindowApp& app) {
    CpuProfileControls& cpu = app.state.cpu_profile;
    if (cpu.editor) {
        cpu.editor.reset();
        return;
    }
    const SystemTools& tools = windows_tools();
    const auto scheme = active_scheme(tools);
    const Result<ProcessorValues> plan =
        scheme ? read_processor_values(tools, *scheme) : Result<ProcessorValues>(fail(scheme.error()));
    std::optional<std::uint32_t> mode;
    if (const auto overlay = active_overlay(tools)) {
        for (std::uint32_t i = 0; i < kPerformanceModes.size(); ++i) {
            if (equals_ignoring_ascii_case(*overlay, kPerformanceModes[i].overlay_guid)) mode = i;
        }
    }
    cpu.editor = make_cpu_editor(read_cpu_profile(), plan, mode, cpu_hybrid(app.state));
    if (!cpu.editor) cpu.status = std::string(kNothingToEdit);
}

void cpu_apply_action(WindowApp& app) {
    if (message_box(app, kCpuApplyQuestion, kCpuTitle, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        app.state.cpu_profile.status = std::string(kCpuCancelled);
        return;
    }
    app.state.cpu_profile.status = cpu_apply_text(windows_tools());
}

void cpu_autostart_action(WindowApp& app) {
    CpuProfileControls& cpu = app.state.cpu_profile;
    const bool on = !cpu_autostart();
    if (on && message_box(app, kCpuAutostartQuestion, kCpuTitle, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        cpu.status = std::string(kCpuCancelled);
        return;
    }
    const Status switched = set_cpu_autostart(on);
    cpu.autostart = cpu_autostart();
    if (!switched) {
        cpu.status = switched.error();
    } else {
        cpu.status = on ? "CPU-Profil wird beim Start geladen." : "CPU-Profil wird beim Start nicht mehr geladen.";
    }
}

void cpu_editor_save_action(WindowApp& app) {
    CpuProfileControls& cpu = app.state.cpu_profile;
    if (!cpu.editor) return;
    if (auto status = save_cpu_editor(*cpu.editor, write_cpu_profile)) cpu.status = std::move(*status);
}

void smart_task_action(WindowApp& app) {
    if (message_box(app, kSmartQuestion, kSmartTitle, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    const auto result = enable_smart_task(windows_tools());
    set_log_lines(app.state, {"SMART: " + (result ? *result : result.error())});
    app.state.smart_task_exists = smart_task_exists(windows_tools());
    app.state.smart_copy_outdated = app.state.smart_task_exists && smart_copy_outdated(windows_tools());
}

void factory_settings_action(WindowApp& app) {
    if (message_box(app, kFactoryQuestion, "Taktwerk – Werkseinstellung", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    reset_settings_page(app.state, load_settings(), save_settings);
}

void all_details_action(WindowApp& app) {
    const bool expand = !all_sections_expanded(app.state);
    for (std::size_t i = 0; i < app.state.sections.size(); ++i) {
        if (section_expanded(app.state, i) != expand) toggle_section(app.state, i);
    }
    save_ui_state(app);
    start_animation(app);
}

void toggle_section_action(WindowApp& app, std::size_t section) {
    toggle_section(app.state, section);
    save_ui_state(app);
    start_animation(app);
}

// After an assignment: every card's list anew and fresh values.
void reread_after_assignment(WindowApp& app) {
    fill_profiles(app);
    refresh_cards(app);
}

void card_error(WindowApp& app, std::size_t card, const std::string& error) {
    CardView& view = app.state.cards[card];
    view.status = CardStatus::Failed;
    view.status_text = error;
    append_to_log(card_label(view.card, static_cast<int>(card + 1)) + ": " + error);
}

void choose_profile_action(WindowApp& app, std::size_t card) {
    if (card >= app.state.cards.size()) return;
    const std::string title = chooser_title(app.state.cards[card].card, static_cast<int>(card + 1));
    const auto chosen = choose_existing_file(
        app.window, title, {{"Adrenalin-Profil (*.xml)", "*.xml"}, {"Alle Dateien", "*.*"}}, documents_folder());
    if (!chosen) return;
    const auto assigned = assign_file(app.state.cards[card].card, *chosen);
    if (!assigned) {
        card_error(app, card, assigned.error());
        repaint_now(app);
        message_box(app, assigned.error(), kProfileMismatchTitle, MB_OK | MB_ICONWARNING);
        return;
    }
    reread_after_assignment(app);
    CardView& view = app.state.cards[card];
    view.status = CardStatus::Note;
    view.status_text = assigned_status(assigned->file_name, assigned->hints);
}

void profile_entry_action(WindowApp& app, std::size_t card, std::size_t entry) {
    const auto choice = take_list_choice(app.state, card, entry);
    if (!choice) return;
    if (choice->file) {
        const auto profile = read_profile(profile_path(*choice->file));
        if (profile) {
            const GpuCard& gpu = app.state.cards[card].card;
            if (const auto refusal = other_card_refusal(*choice->file, profile->dev_id, gpu.dev)) {
                repaint_now(app);
                message_box(app, *refusal, "Taktwerk", MB_OK | MB_ICONWARNING);
                fill_profiles(app);
                return;
            }
        }
    }
    if (const Status set = set_assignment(app.state.cards[card].card, choice->file); !set) {
        card_error(app, card, set.error());
        return;
    }
    reread_after_assignment(app);
    CardView& view = app.state.cards[card];
    view.status = CardStatus::Note;
    view.status_text = choice->file ? "Profil zugeordnet: " + *choice->file : std::string(kNoProfileStatus);
}

// "Bearbeiten" of a card: opens its value editor, or closes it when it is open.
void toggle_value_editor(WindowApp& app, std::size_t card) {
    WindowState& s = app.state;
    if (card >= s.cards.size()) return;
    if (s.editor && s.editor->card == card) {
        s.editor.reset();
        return;
    }
    const CardView& view = s.cards[card];
    if (view.assigned == 0 || view.assigned > view.profiles.size()) {
        message_box(app, kEditorNeedsProfile, kEditorTitle, MB_OK | MB_ICONINFORMATION);
        return;
    }
    const std::string file = view.profiles[view.assigned - 1];
    std::optional<Werte> on_card;
    if (auto adlx_card = find_editor_card(view.card)) {
        if (auto read = adlx_card->read()) on_card = *read;
    }
    std::optional<TuningLimits> limits;
    if (app.adl) {
        if (auto tuning = read_tuning(*app.adl, view.card)) limits = tuning->limits;
    }
    auto editor = open_value_editor(card, file, read_profile(profile_path(file)), on_card, limits);
    if (!editor) {
        message_box(app, editor.error(), kEditorTitle, MB_OK | MB_ICONWARNING);
        return;
    }
    s.editor = std::move(*editor);
    s.open_card_list.reset();
    s.games_page.open_slot.reset();
    if (!section_expanded(s, card)) toggle_section(s, card);
    save_ui_state(app);
    start_animation(app);
    repaint(app);  // also when it opens at start, outside a click
}

void editor_apply_action(WindowApp& app) {
    if (!app.state.editor) return;
    const std::size_t card = app.state.editor->card;
    const std::string label = card_label(app.state.cards[card].card, static_cast<int>(card + 1));
    const std::string question = editor_question(*app.state.editor, label);
    if (question.empty()) return;
    if (message_box(app, question, "Taktwerk – Übernehmen", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    KillTimer(app.window, kCardTimer);
    Result<std::string> result = fail("kein Bearbeiten offen");
    if (app.state.editor && app.state.editor->card == card) {
        auto adlx_card = find_editor_card(app.state.cards[card].card);
        result = apply_value_editor(*app.state.editor, profile_path(app.state.editor->file),
                                    adlx_card ? Result<EditorCard*>(&*adlx_card) : fail(adlx_card.error()),
                                    local_now());
    }
    CardView& view = app.state.cards[card];
    view.status = result ? CardStatus::Done : CardStatus::Failed;
    view.status_text = result ? "OK – " + *result : "FEHLER – " + result.error();
    const std::string line = "Bearbeiten " + label + ": " + view.status_text;
    append_to_log(line);
    set_log_lines(app.state, {line});
    if (result) refresh_cards(app);
    SetTimer(app.window, kCardTimer, kCardPeriodMs, nullptr);
}

void step_editor(WindowApp& app, std::size_t row, int direction) {
    if (!app.state.editor) return;
    app.state.editor->focus = row;
    step_row(*app.state.editor, row, direction);
}

void run_action(WindowApp& app, const HitTarget& target) {
    switch (target.kind) {
        case hit_kind::kPage:
            switch_page(app.state, static_cast<Page>(target.sub));
            // Unsaved changes survive a visit to another page.
            if (app.state.page == Page::Settings && !settings_unsaved(app.state)) load_settings_page(app.state, load_settings());
            start_animation(app);
            break;
        case hit_kind::kThresholdStep: step_threshold(app.state, target.index, target.sub == 1); break;
        case hit_kind::kSettingsSave: save_settings_page(app.state, load_settings(), save_settings); break;
        case hit_kind::kSettingsDiscard:
            load_settings_page(app.state, load_settings());
            app.state.status = {"Änderungen verworfen.", StatusMessage::Kind::Neutral};
            break;
        case hit_kind::kSettingsFactory: factory_settings_action(app); break;
        case hit_kind::kPriceClear: clear_price(app.state); break;
        case hit_kind::kPriceField: app.state.editing_price = true; break;
        case hit_kind::kDiskLimits: use_disk_limits(app.state); break;
        case hit_kind::kHelp: show_help(app); break;
        case hit_kind::kRefresh: refresh_all(app); break;
        case hit_kind::kCompare: compare_action(app); break;
        case hit_kind::kApply: apply_action(app); break;
        case hit_kind::kAutostart: switch_autostart_action(app); break;
        case hit_kind::kAllDetails: all_details_action(app); break;
        case hit_kind::kSection: toggle_section_action(app, target.index); break;
        case hit_kind::kChooseProfile: choose_profile_action(app, target.index); break;
        case hit_kind::kProfileField: toggle_card_list(app.state, target.index); break;
        case hit_kind::kCardProfileEntry: profile_entry_action(app, target.index, target.index2); break;
        case hit_kind::kListCatcher:
            app.state.open_card_list.reset();
            app.state.games_page.open_slot.reset();
            break;
        case hit_kind::kEditValues: toggle_value_editor(app, target.index); break;
        case hit_kind::kEditorStep: step_editor(app, target.index, target.sub == 1 ? 1 : -1); break;
        case hit_kind::kEditorFocus:
            if (app.state.editor) app.state.editor->focus = std::min<std::size_t>(target.index, kEditorRows - 1);
            break;
        case hit_kind::kEditorStepSize:
            if (app.state.editor) app.state.editor->step_index = std::min<std::size_t>(target.index, 2);
            break;
        case hit_kind::kEditorApply: editor_apply_action(app); break;
        case hit_kind::kEditorDiscard:
            if (app.state.editor) discard_edits(*app.state.editor);
            break;
        case hit_kind::kEditorToProfile:
            if (app.state.editor) back_to_profile(*app.state.editor);
            break;
        case hit_kind::kCpuCompare:
            app.state.cpu_profile.status = cpu_compare_text(windows_tools(), cpu_hybrid(app.state));
            break;
        case hit_kind::kCpuCapture: app.state.cpu_profile.status = cpu_capture_text(windows_tools()); break;
        case hit_kind::kCpuApply: cpu_apply_action(app); break;
        case hit_kind::kCpuRestore: app.state.cpu_profile.status = restore_previous_plan(windows_tools()); break;
        case hit_kind::kCpuEdit: cpu_edit_action(app); break;
        case hit_kind::kCpuEditorStep:
            if (app.state.cpu_profile.editor) step_cpu_row(*app.state.cpu_profile.editor, target.index, target.sub == 1);
            break;
        case hit_kind::kCpuEditorSave: cpu_editor_save_action(app); break;
        case hit_kind::kCpuEditorDiscard:
            if (app.state.cpu_profile.editor) discard_cpu_edits(*app.state.cpu_profile.editor);
            break;
        case hit_kind::kCpuAutostart: cpu_autostart_action(app); break;
        case hit_kind::kSmartTask: smart_task_action(app); break;
        case hit_kind::kAutomaticSwitch: toggle_automatic(app.state); break;
        case hit_kind::kSuggestions: toggle_suggestions(app.state, [] { return scan_store_suggestions(); }); break;
        case hit_kind::kAddSuggestion: add_suggestion_action(app, target.index); break;
        case hit_kind::kChooseProgram: choose_program_action(app); break;
        case hit_kind::kForegroundProgram: arm_capture(app.state, monotonic_s()); break;
        case hit_kind::kRemoveGame: remove_game_action(app, target.index); break;
        case hit_kind::kGameSlot: slot_action(app, target.index, target.index2); break;
        case hit_kind::kGameSlotEntry:
            choose_slot_option(app.state, target.index, [&](const std::string& title, const std::string& text) {
                return message_box(app, text, title, MB_YESNO | MB_ICONWARNING) == IDYES;
            });
            break;
        case hit_kind::kLogHeader: app.state.log.expanded = !app.state.log.expanded; break;
        default: break;
    }
}

void click(WindowApp& app, const HitTarget& target) {
    if (app.in_action) return;
    if (target.kind != hit_kind::kPriceField) app.state.editing_price = false;
    app.in_action = true;
    run_action(app, target);
    app.in_action = false;
    repaint(app);
}

// --- messages -------------------------------------------------------------

POINT client_point(LPARAM lparam) {
    return {static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
}

void paint(WindowApp& app, HDC target) {
    RECT client{};
    GetClientRect(app.window, &client);
    const int width = std::max(1L, client.right - client.left);
    const int height = std::max(1L, client.bottom - client.top);
    const DoubleBuffer buffer(target, width, height);
    app.state.scale = app.state.scale > 0 ? app.state.scale : 1;
    (void)paint_state(buffer.dc(), width, height, app.state, app.fonts, app.icon48.get());
    buffer.copy_to(target);
}

void on_paint(WindowApp& app) {
    const PaintDc dc(app.window);
    paint(app, dc.get());
}

void on_mouse_move(WindowApp& app, LPARAM lparam) {
    if (!app.state.tracking_mouse) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, app.window, 0};
        TrackMouseEvent(&track);
        app.state.tracking_mouse = true;
    }
    const POINT p = client_point(lparam);
    const auto hover = hover_target(app.state, static_cast<float>(p.x), static_cast<float>(p.y));
    if (hover != app.state.hover) {
        app.state.hover = hover;
        repaint(app);
    }
}

void on_button_up(WindowApp& app, LPARAM lparam) {
    const POINT p = client_point(lparam);
    const auto hit = hit_test_client(app.state, static_cast<float>(p.x), static_cast<float>(p.y));
    const auto pressed = std::exchange(app.state.pressed, std::nullopt);
    if (hit && pressed && *hit == *pressed) click(app, *hit);
}

void on_wheel(WindowApp& app, WPARAM wparam, LPARAM lparam) {
    POINT p = client_point(lparam);
    ScreenToClient(app.window, &p);
    if (wheel(app.state, static_cast<float>(p.x), static_cast<float>(p.y), GET_WHEEL_DELTA_WPARAM(wparam))) {
        repaint(app);
    }
}

void on_key(WindowApp& app, WPARAM key) {
    WindowState& s = app.state;
    switch (key) {
        case VK_ESCAPE:
            if (!s.open_card_list && !s.games_page.open_slot) return;
            s.open_card_list.reset();
            s.games_page.open_slot.reset();
            break;
        case VK_PRIOR: scroll_by(s, -kPageStep); break;
        case VK_NEXT: scroll_by(s, kPageStep); break;
        case VK_END: scroll_to(s, max_scroll(s)); break;
        case VK_HOME: scroll_to(s, 0); break;
        case VK_UP:
        case VK_DOWN:
            if (!s.editor) return;
            step_row(*s.editor, s.editor->focus, key == VK_UP ? 1 : -1);
            break;
        case VK_TAB: {
            if (!s.editor) return;
            const bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
            s.editor->focus = (s.editor->focus + (back ? kEditorRows - 1 : 1)) % kEditorRows;
            break;
        }
        default: return;
    }
    repaint(app);
}

// What TranslateMessage makes of Ctrl+C.
constexpr WPARAM kCopyChar = 0x03;

void on_char(WindowApp& app, WPARAM ch) {
    // The log panel is drawn, not a text field: Ctrl+C copies all of it.
    if (ch == kCopyChar) {
        (void)copy_to_clipboard(app.window, app.state.log.text);
        return;
    }
    if (!app.state.editing_price) return;
    switch (price_char(app.state, static_cast<char32_t>(ch))) {
        case PriceKey::Refused: return;
        case PriceKey::Commit: save_settings_page(app.state, load_settings(), save_settings); break;
        case PriceKey::Cancel: app.state.editing_price = false; [[fallthrough]];
        case PriceKey::Taken: app.state.status = {}; break;
    }
    repaint(app);
}

// Timer 4: only while the last paint showed a chart (or the no-history
// placeholder) and the window is visible and not minimised.
void copy_history(WindowApp& app) {
    if (app.state.mock || !app.state.history_shown) return;
    if (!IsWindowVisible(app.window) || IsIconic(app.window)) return;
    if (copy_new_history_from_block(app.state.history)) repaint(app);
}

void on_timer(WindowApp& app, WPARAM id) {
    switch (id) {
        case kCardTimer: refresh_cards(app); break;
        case kMonitorTimer: refresh_monitoring(app, kMonitorPeriodMs / 1000.0); break;
        case kAnimationTimer: animate(app); break;
        case kHistoryTimer: copy_history(app); break;
        case kGamesTimer: games_upkeep(app); break;
        default: break;
    }
}

void on_dpi_changed(WindowApp& app, WPARAM wparam, LPARAM lparam) {
    app.state.scale = HIWORD(wparam) / 96.0f;
    app.fonts.clear();
    const RECT* r = reinterpret_cast<const RECT*>(lparam);
    SetWindowPos(app.window, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    repaint(app);
}

LRESULT handle(WindowApp& app, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_DESTROY:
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
        case WM_ERASEBKGND: return 1;
        case WM_SETCURSOR:
            if (LOWORD(lparam) == HTCLIENT && app.state.hover) {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                return TRUE;
            }
            break;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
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
            app.state.pressed = hit_test_client(app.state, static_cast<float>(p.x), static_cast<float>(p.y));
            return 0;
        }
        case WM_LBUTTONUP: on_button_up(app, lparam); return 0;
        case WM_MOUSEWHEEL: on_wheel(app, wparam, lparam); return 0;
        case WM_MOUSELEAVE:
            app.state.tracking_mouse = false;
            if (app.state.hover) {
                app.state.hover.reset();
                repaint(app);
            }
            return 0;
        case WM_EXITSIZEMOVE:
            save_placement(app);
            repaint(app);
            return 0;
        case WM_DPICHANGED: on_dpi_changed(app, wparam, lparam); return 0;
        default: break;
    }
    return DefWindowProcW(app.window, message, wparam, lparam);
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        if (g_app == nullptr || (g_app->window != nullptr && g_app->window != window)) {
            return DefWindowProcW(window, message, wparam, lparam);
        }
        if (g_app->window == nullptr) g_app->window = window;
        return handle(*g_app, message, wparam, lparam);
    } catch (...) {
        append_to_log("Fenster: unerwarteter Fehler bei Nachricht " + std::to_string(message));
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

// --- creation -------------------------------------------------------------

// Functions newer than Windows 7, looked up so the program starts everywhere.
template <class Fn>
Fn user32_function(const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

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
    DwmSetWindowAttribute(window, 20, &dark, sizeof dark);  // immersive dark mode
    DwmSetWindowAttribute(window, 35, &kTitleBarColour, sizeof kTitleBarColour);   // caption
    DwmSetWindowAttribute(window, 34, &kTitleBarColour, sizeof kTitleBarColour);   // border
    DwmSetWindowAttribute(window, 36, &kTitleTextColour, sizeof kTitleTextColour); // text
}

void take_first_samples(WindowApp& app) {
    std::vector<GpuCard> cards = card_list(app);
    app.sampler.emplace(create_system_sampler(cards, SamplerOptions{}));
    app.state.sample = app.sampler->sample(0);
    app.cpu = create_cpu_monitor();
    if (app.cpu) {
        if (app.cpu->identity().model != kUnreadableModel) app.state.cpu_name = app.cpu->identity().model;
        app.state.cpu_sample = app.cpu->sample();
        app.state.cpu_power_w = app.state.cpu_sample->package_power_w;
    }
    app.state.cpu_profile.autostart = cpu_autostart();
    // The reader thread delivers the drives; timer 2 takes each new list.
    app.smart = start_smart_thread(false);
    app.state.smart_task_exists = smart_task_exists(windows_tools());
    app.state.smart_copy_outdated = app.state.smart_task_exists && smart_copy_outdated(windows_tools());
    (void)refresh_electricity(app);
    read_games(app);
    app.state.active_game = read_active_game(process_image_path);
    app.state.autostart = autostart_state(windows_tools());
}

bool register_class(const WindowApp& app) {
    WNDCLASSEXW wc{sizeof wc};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = app.icon48.get();
    wc.hIconSm = app.icon16.get();
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kMainWindowClass;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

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
    take_first_samples(app);
    if (start_messages.empty()) {
        app.state.log.text = std::string(kReadyText);
    } else {
        set_log_lines(app.state, start_messages);
    }
    // One read of the store for the colours and the settings page.
    const SettingsStore store = load_settings();
    read_thresholds_and_price(app, store);
    load_settings_page(app.state, store);
    fill_profiles(app);
    if (!register_class(app)) return 1;
    g_app = &app;
    int x = position ? position->x : CW_USEDEFAULT;
    int y = position ? position->y : CW_USEDEFAULT;
    int width = static_cast<int>(kDefaultWidth * start_scale);
    int height = static_cast<int>(kDefaultHeight * start_scale);
    if (const auto saved = saved_placement(app.state.ui_state, attached_monitors())) {
        x = saved->x;
        y = saved->y;
        width = saved->width;
        height = saved->height;
    }
    HWND window = CreateWindowExW(0, kMainWindowClass, L"Taktwerk", WS_OVERLAPPEDWINDOW, x, y, width, height, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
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
        toggle_value_editor(app, *card);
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
    if (!environment_variable("TAKTWERK_BEARBEITEN")) {
        if (raise_main_window()) return 0;
    }
    return run_window({}, options.window_pos);
}

}  // namespace tw
