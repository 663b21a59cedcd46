#include "programm/monitor_modes_win.h"

#include <nlohmann/json.hpp>

#include "adl/adl_library_win.h"
#include "programm/console_win.h"
#include "programm/json_output.h"
#include "smart/smart_win.h"
#include "ueberwachung/monitor_report_win.h"

namespace tw {

int run_monitor_report(const LaunchOptions& options) {
    // Without a reachable driver the report runs with no cards: GPU memory
    // rows then stay unmatched.
    const auto opened = open_and_list_cards(0, system_driver());
    const std::vector<GpuCard> cards = opened ? opened->second : std::vector<GpuCard>{};
    const std::vector<SmartInfo> drives = read_smart_now(false);
    const MonitorReading reading = read_monitor_sample(cards);
    console::print(options.json ? json_document_text(monitor_report_json(reading.sample, reading.errors, drives))
                                : format_monitor_report(reading.sample, reading.errors, drives));
    return 0;
}

}  // namespace tw
