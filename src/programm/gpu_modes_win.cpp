/*
 * Runs the card modes by opening the driver, listing the cards and handing both to the functions
 * that build a report or change something. The reading modes share print_cards_report(), while the
 * loading modes pass a SafetyNetGuard along so that a load can be put on probation. Release and
 * assignment also go on without a driver and hand its error to the function that words the
 * outcome. Text goes to the console, and the return value tells whether it worked.
 */
#include "programm/gpu_modes_win.h"

#include <windows.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "adl/adl_library_win.h"
#include "base/log.h"
#include "base/system.h"
#include "base/system_tools_win.h"
#include "base/wide_win.h"
#include "energie/cpu_plan.h"
#include "profil/assignment.h"
#include "profil/compare_apply.h"
#include "profil/console_reports.h"
#include "programm/console_win.h"
#include "programm/json_output.h"
#include "sicherheitsnetz/safety_net_file.h"

namespace tw {
namespace {

// Given to apply_all() at the Windows start, where the modes run by hand pass 0.
constexpr int kStartWaitSeconds = 60;

// The report is built while `opened` still holds the library and the cards; both are passed by
// reference.
int print_cards_report(const std::function<std::string(const AdlLibrary&, const std::vector<GpuCard>&)>& report) {
    const auto opened = open_and_list_cards(0, system_driver());
    if (!opened) {
        console::print("FEHLER: " + opened.error() + "\n");
        return 1;
    }
    console::print(report(opened->first, opened->second));
    return 0;
}

// Opens the load's probation and prints the note, if any.
void note_own_load(ProfileGuard& guard, const AdlLibrary& adl, const GpuCard& card, const std::vector<GpuCard>& cards) {
    const auto file = profile_of_card(card, cards, load_settings());
    // A card without a profile has nothing to watch.
    if (!file) return;
    // The card is compared again here, after the load, so the guard gets the state the load led
    // to.
    if (const auto note = guard.loaded(card, *file, compare(adl, card, *file))) console::print("    " + *note + "\n");
}

}  // namespace

// A driver that cannot be opened stays a "FEHLER: " line with exit code 1,
// with "--json" too.
int run_reading(const LaunchOptions& options) {
    return print_cards_report([&](const AdlLibrary& adl, const std::vector<GpuCard>& cards) {
        if (options.json) return json_document_text(reading_json(adl, cards, load_settings(), local_now()));
        return reading_report(adl, cards, load_settings(), local_now());
    });
}

int run_comparison(const LaunchOptions& options) {
    return print_cards_report([&](const AdlLibrary& adl, const std::vector<GpuCard>& cards) {
        if (options.json) return json_document_text(comparison_json(adl, cards, local_now()));
        return comparison_console_report(adl, cards, local_now());
    });
}

int run_apply_all(const LaunchOptions&) {
    SafetyNetGuard guard;
    const ApplyAllResult result = apply_all(0, system_driver(), guard, Loading::ByUser);
    console::print(console_line_ends(result.text) + "\nProtokoll: " + log_path() + "\n");
    return result.all_ok ? 0 : 1;
}

int run_apply_selected(const LaunchOptions& options) {
    const auto opened = open_and_list_cards(0, system_driver());
    if (!opened) {
        console::print("FEHLER: " + opened.error() + "\n");
        return 1;
    }
    // These names refer into `opened`, which therefore has to outlive the loop.
    const auto& [adl, cards] = *opened;
    const std::vector<int> numbers = card_numbers(options.args);
    SafetyNetGuard guard;
    bool all_ok = true;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        // Card numbers start at 1: "+2" on the command line means cards[1]. A number beyond the
        // list matches no card and does not change the exit code.
        const int number = static_cast<int>(i + 1);
        if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) continue;
        const ApplyReport report = apply_card(adl, cards[i], cards);
        const std::string line = card_label(cards[i], number) + ": " + outcome_text(report);
        console::print(line + "\n");
        append_to_log(line);
        // One failed card does not stop the others; it only turns the exit code to 1.
        if (!report.ok) all_ok = false;
        // Only a load that took opens a probation.
        if (report.ok) note_own_load(guard, adl, cards[i], cards);
    }
    return all_ok ? 0 : 1;
}

StartLoad start_load() {
    SafetyNetGuard guard;
    const ApplyAllResult result = apply_all(kStartWaitSeconds, system_driver(), guard, Loading::Automatic);
    (void)apply_cpu_profile_at_start(windows_tools());  // logs its own line
    // Only the cards decide; the result of the CPU profile is dropped above and does not open the
    // window.
    if (result.all_ok) return {true, {}};
    return {false, "Beim Windows-Start sind nicht alle Profile geladen worden:\r\n\r\n" + result.text};
}

int run_release(const LaunchOptions& options) {
    const auto opened = open_and_list_cards(0, system_driver());
    // Keeps either the cards or the driver's error in one value, so that
    // release_from_command_line() words both cases and this mode prints a single text.
    const Result<std::vector<GpuCard>> cards =
        opened ? Result<std::vector<GpuCard>>(opened->second) : fail(opened.error());
    const CommandLineRelease outcome = release_from_command_line(cards, argument_after(options.args, "--freigeben"));
    console::print(outcome.text);
    return outcome.ok ? 0 : 1;
}

bool run_assignment(const Assignment& assignment) {
    const auto opened = open_and_list_cards(0, system_driver());
    const Result<std::vector<GpuCard>> cards =
        opened ? Result<std::vector<GpuCard>>(opened->second) : fail(opened.error());
    // Gets the driver's error in place of the cards when opening failed, as in run_release().
    const CommandLineAssignment outcome = assign_from_command_line(cards, assignment.subsys, assignment.file);
    console::print(outcome.text);
    return outcome.ok;
}

}  // namespace tw
