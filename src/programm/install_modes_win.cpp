/*
 * Connects the install, uninstall and feed options with the code that does the work, and turns
 * each result into text and exit code 0 or 1. Installing and uninstalling report in a message box
 * unless the quiet option is set; the feed modes use the console.
 */
#include "programm/install_modes_win.h"

#include <windows.h>

#include "base/text.h"
#include "base/wide_win.h"
#include "programm/console_win.h"
#include "smart/smart_task.h"
#include "update/feed_tools.h"
#include "update/install.h"
#include "update/install_win.h"

namespace tw {
namespace {

// "--still" prints; otherwise the user sees one message box.
int show_outcome(const LaunchOptions& options, const Result<std::vector<std::string>>& outcome) {
    // Several result lines become one text, so the user gets a single box and not one per step.
    const std::string text = outcome ? join(*outcome, "\n") : "FEHLER: " + outcome.error();
    if (options.still) {
        console::print(text + "\n");
    } else {
        MessageBoxW(nullptr, to_wide(text).c_str(), L"Taktwerk", MB_OK | (outcome ? MB_ICONINFORMATION : MB_ICONERROR));
    }
    return outcome ? 0 : 1;
}

int print_outcome(const Result<std::string>& outcome) {
    // The line end belongs to the error branch only; a success text is printed exactly as it
    // comes.
    console::print(outcome ? *outcome : "FEHLER: " + outcome.error() + "\n");
    return outcome ? 0 : 1;
}

}  // namespace

int run_install(const LaunchOptions& options) {
    return show_outcome(options, install::install(install::windows_install_system(), install::current_setting()));
}

int run_uninstall(const LaunchOptions& options) {
    const install::InstallSystem& system = install::windows_install_system();
    // The task removal is passed in as a callback, so uninstall decides when it runs.
    return show_outcome(options, install::uninstall(system, install::current_setting(),
                                                    [&] { return remove_smart_task(system.tools()); }));
}

int run_feed_key(const LaunchOptions& options) {
    // Without a file name an empty string is passed on, and public_key_text determines the
    // outcome.
    const auto file = feed::arguments_after(options.args, "--feed-schluessel", 1);
    return print_outcome(feed::public_key_text(file ? file->front() : ""));
}

int run_feed_create(const LaunchOptions& options) {
    const auto given = feed::arguments_after(options.args, "--feed-erzeugen", 4);
    // All four values are needed; with fewer the usage text is printed and nothing is created.
    if (!given) {
        console::print(feed::kCreateUsage);
        return 1;
    }
    const auto& a = *given;
    return print_outcome(feed::create_entry(a[0], a[1], a[2], a[3], feed::built_in()));
}

}  // namespace tw
