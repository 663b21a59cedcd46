/*
 * Prints the CPU report and the comparison of the CPU profile with the power plan, both built from
 * the system tools and the hybrid-CPU flag.
 */
#include "programm/cpu_modes_win.h"

#include <nlohmann/json.hpp>

#include "base/system_tools_win.h"
#include "cpu/cpu_monitor_win.h"
#include "cpu/cpu_sets_win.h"
#include "energie/cpu_plan.h"
#include "programm/console_win.h"
#include "programm/json_output.h"

namespace tw {

int run_cpu_reading(const LaunchOptions& options) {
    // Without the counters the report is its error line; the plan block follows either way.
    if (options.json) {
        nlohmann::ordered_json document = cpu_report_json(read_cpu_reading());
        // update() merges the plan's top-level keys into the same object, replacing a key that
        // both have.
        document.update(cpu_plan_status_json(windows_tools(), is_hybrid_cpu()));
        console::print(json_document_text(document));
        return 0;
    }
    console::print(cpu_report_text());
    console::print(cpu_plan_status_text(windows_tools(), is_hybrid_cpu()));
    return 0;
}

int run_cpu_comparison(const LaunchOptions&) {
    const auto checks = compare_cpu_profile(windows_tools(), is_hybrid_cpu());
    if (!checks) {
        console::print("FEHLER: " + checks.error() + "\n");
        return 1;
    }
    // Differences found still give exit code 0; 1 means that no comparison could be made.
    console::print(format_comparison(*checks) + "\n");
    return 0;
}

}  // namespace tw
