#include "programm/cpu_modes_win.h"

#include "base/system_tools_win.h"
#include "energie/cpu_plan.h"
#include "cpu/cpu_sets_win.h"
#include "programm/console_win.h"

namespace tw {

int run_cpu_comparison(const LaunchOptions&) {
    const auto checks = compare_cpu_profile(windows_tools(), is_hybrid_cpu());
    if (!checks) {
        console::print("FEHLER: " + checks.error() + "\n");
        return 1;
    }
    console::print(format_comparison(*checks) + "\n");
    return 0;
}

}  // namespace tw
