// Entry point: scan the command line, pick the run mode, run it, exit 0 or 1.
#include <windows.h>
#include <shellapi.h>
#include <delayimp.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "base/paths.h"
#include "base/process_win.h"
#include "base/settings_store.h"
#include "base/text.h"
#include "base/wide_win.h"
#include "gui/gui_win.h"
#include "programm/adlx_modes_win.h"
#include "programm/autostart_modes_win.h"
#include "programm/console_win.h"
#include "programm/cpu_modes_win.h"
#include "programm/gpu_modes_win.h"
#include "programm/history_modes_win.h"
#include "programm/install_modes_win.h"
#include "programm/launch_options.h"
#include "programm/monitor_modes_win.h"
#include "programm/smart_modes_win.h"
#include "tray/tray_win.h"

namespace tw {
namespace {

// What run returns goes back through WinMain as the exit code of the process.
struct RunMode {
    std::string_view name;
    int (*run)(const LaunchOptions& options);
};

// A failed start-up load opens the window with its report.
int run_start(const LaunchOptions&) {
    const StartLoad load = start_load();
    if (load.all_ok) return 0;
    std::vector<std::string> lines;
    // The window takes owned strings, so each view is copied into one.
    for (std::string_view line : split_lines(load.message)) lines.emplace_back(line);
    (void)run_window(lines, std::nullopt);
    // Showing the report does not turn the failed load into a success.
    return 1;
}

// Run modes join this table as their subsystems land.
constexpr RunMode kRunModes[] = {
    {"--lesen", run_reading},
    {"--vergleich", run_comparison},
    {"--anwenden", run_apply_all},
    {"--anwenden-gpu", run_apply_selected},
    {"--start", run_start},
    {"--freigeben", run_release},
    {"--tray", run_tray},
    {"--cpu-lesen", run_cpu_reading},
    {"--cpu-vergleich", run_cpu_comparison},
    {"--ueberwachung-lesen", run_monitor_report},
    {"--autostart-an", run_autostart_on},
    {"--autostart-aus", run_autostart_off},
    {"--adlx", run_adlx_diagnostics},
    {"--adlx-setzen", run_adlx_apply},
    {"--smart-lesen", run_smart_read},
    {"--smart-schreiben", run_smart_write},
    {"--smart-aufgabe-anlegen", run_smart_task_create},
    {"--verlauf-csv", run_history_csv},
    {"--bild", run_picture},
    {"--installieren", run_install},
    {"--deinstallieren", run_uninstall},
    {"--feed-schluessel", run_feed_key},
    {"--feed-erzeugen", run_feed_create},
};

// Modes that run at once; an assignment given with them is not carried out.
constexpr std::string_view kModesBeforeAssignment[] = {"--installieren", "--deinstallieren", "--feed-schluessel",
                                                       "--feed-erzeugen"};

// Needs an exact match; a name that is not in the table gives null, which makes run() print the
// help.
const RunMode* find_run_mode(std::string_view name) {
    for (const RunMode& mode : kRunModes) {
        if (mode.name == name) return &mode;
    }
    return nullptr;
}

std::vector<std::string> command_line_arguments() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    // Index 0 is the program itself, so the arguments begin at 1. If the split failed, wide is
    // null and the list stays empty.
    for (int i = 1; wide != nullptr && i < count; ++i) args.push_back(to_utf8(wide[i]));
    // The pointers and their texts share one allocation, so a single LocalFree releases both; it
    // accepts null as well.
    LocalFree(wide);
    return args;
}

std::string own_file_name() {
    return file_name(own_program_path().value_or(""));
}

// Saved during the scan; a failure is printed once the console is attached.
Status store_log_path(const std::string& path) {
    // Loading first means the save writes the stored settings back with LOG changed, not LOG
    // alone.
    SettingsStore store = load_settings();
    store.set("LOG", path);
    return save_settings(store);
}

// A library loaded on first use that Windows cannot give: said plainly and
// ended, where the call would otherwise fault.
FARPROC WINAPI delay_load_failed(unsigned notification, PDelayLoadInfo info) {
    if (notification != dliFailLoadLib && notification != dliFailGetProc) return nullptr;
    const std::string dll = info != nullptr && info->szDll != nullptr ? info->szDll : "?";
    const std::string text = "Taktwerk kann die Windows-Bibliothek " + dll +
                             " nicht laden – dieser Teil des Programms ist hier nicht verfügbar.";
    append_to_log(text);
    // A console mode prints it; the window and the tray have no output.
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output != nullptr && output != INVALID_HANDLE_VALUE) {
        console::print("FEHLER: " + text + "\n");
    } else {
        MessageBoxW(nullptr, to_wide(text).c_str(), L"Taktwerk", MB_OK | MB_ICONERROR);
    }
    ExitProcess(1);
}

int print_help() {
    console::print(help_text());
    return 0;
}

int run(const std::vector<std::string>& args) {
    Status log_saved;
    LaunchOptions options = scan_arguments(args, [&](const std::string& path) { log_saved = store_log_path(path); });
    // A setup file name only counts when the command line gives neither a mode nor an assignment.
    // This has to be settled before attaches_console(), which decides from the finished options.
    if (options.mode.empty() && !options.assign && is_setup_file_name(own_file_name())) {
        options.mode = "--installieren";
    }
    if (attaches_console(options)) console::attach_to_parent();
    use_system_adlx();
    if (!log_saved) console::print("FEHLER: " + log_saved.error() + "\n");
    const bool runs_at_once =
        std::ranges::find(kModesBeforeAssignment, options.mode) != std::end(kModesBeforeAssignment);
    // An assignment on its own decides the exit code. Together with a mode such as --lesen it runs
    // first, then the mode runs whatever the assignment returned, and the exit code is the mode's.
    if (options.assign && !runs_at_once) {
        const bool assigned = run_assignment(*options.assign);
        if (options.mode.empty()) return assigned ? 0 : 1;
    }
    if (options.mode.empty()) return open_or_raise_window(options);
    if (const RunMode* mode = find_run_mode(options.mode)) return mode->run(options);
    // Reached with a mode that the table does not hold; the exit code is then 0.
    return print_help();
}

}  // namespace
}  // namespace tw

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    __pfnDliFailureHook2 = tw::delay_load_failed;
    try {
        return tw::run(tw::command_line_arguments());
    } catch (...) {
        tw::append_to_log("Unerwarteter Fehler – Programm beendet");
        return 1;
    }
}
