/*
 * Runs the two ADLX console modes and registers how the process opens ADLX. Each mode prints its
 * report and returns 0, or prints an error line and returns 1.
 */
#include "programm/adlx_modes_win.h"

#include "adl/adl_library_win.h"
#include "adl/adlx_library_win.h"
#include "adl/adlx_reports.h"
#include "base/settings_store.h"
#include "profil/adlx_apply.h"
#include "programm/console_win.h"

namespace tw {
namespace {

void print_line(std::string_view text) {
    console::print(text);
}

}  // namespace

int run_adlx_diagnostics(const LaunchOptions&) {
    // Deliberately not the cached library: this shows a fresh start of ADLX.
    const Result<AdlxLibrary> adlx = open_adlx_library(print_line);
    if (!adlx) {
        console::print("FEHLER: " + adlx.error() + "\n");
        return 1;
    }
    console::print(adlx_gpus_report(*adlx));
    return 0;
}

int run_adlx_apply(const LaunchOptions&) {
    // The cards are listed first because the apply report needs them; if that fails, ADLX is not
    // opened at all.
    const auto opened = open_and_list_cards(0, system_driver());
    if (!opened) {
        console::print("FEHLER: " + opened.error() + "\n");
        return 1;
    }
    const Result<AdlxLibrary> adlx = open_adlx_library(print_line);
    if (!adlx) {
        console::print("FEHLER: " + adlx.error() + "\n");
        return 1;
    }
    // The 0 below only says that the report was produced; its content does not change the exit
    // code.
    console::print(adlx_apply_report(*adlx, opened->second, load_settings()));
    return 0;
}

void use_system_adlx() {
    set_adlx_opener([] { return open_adlx_library(print_line); });
}

}  // namespace tw
