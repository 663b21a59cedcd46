#include "programm/monitor_modes_win.h"

#include "adl/adl_library_win.h"
#include "programm/console_win.h"
#include "smart/smart_win.h"
#include "ueberwachung/monitor_report_win.h"

namespace tw {

int run_monitor_report(const LaunchOptions&) {
    // Without a reachable driver the report runs with no cards: GPU memory
    // rows then stay unmatched.
    const auto opened = open_and_list_cards(0, system_driver());
    const std::vector<GpuCard> cards = opened ? opened->second : std::vector<GpuCard>{};
    console::print(monitor_report_text(cards, read_smart_now(false)));
    return 0;
}

}  // namespace tw
