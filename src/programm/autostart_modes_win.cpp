/*
 * Switches the autostart on or off through the system tools, prints the outcome and turns it into
 * exit code 0 or 1.
 */
#include "programm/autostart_modes_win.h"

#include "base/system_tools_win.h"
#include "programm/console_win.h"
#include "update/autostart.h"

namespace tw {
namespace {

int print_outcome(const Result<std::string>& outcome) {
    console::print(outcome ? *outcome + "\n" : "FEHLER: " + outcome.error() + "\n");
    return outcome ? 0 : 1;
}

}  // namespace

int run_autostart_on(const LaunchOptions&) {
    return print_outcome(autostart_on(windows_tools()));
}

int run_autostart_off(const LaunchOptions&) {
    return print_outcome(autostart_off(windows_tools()));
}

}  // namespace tw
