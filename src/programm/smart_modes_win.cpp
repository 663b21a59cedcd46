#include "programm/smart_modes_win.h"

#include <algorithm>

#include "base/system_tools_win.h"
#include "programm/console_win.h"
#include "smart/smart_report.h"
#include "smart/smart_task.h"
#include "smart/smart_win.h"

namespace tw {

int run_smart_read(const LaunchOptions&) {
    const std::vector<SmartInfo> drives = read_smart_now(false);
    console::print(smart_report_text(drives, smart_task_exists(windows_tools())));
    return 0;
}

int run_smart_write(const LaunchOptions&) {
    const auto written = write_smart_json(windows_smart_sources(), smart_clock_now());
    console::print(written ? *written + "\n" : "FEHLER: " + written.error() + "\n");
    return written ? 0 : 1;
}

int run_smart_task_create(const LaunchOptions& options) {
    return create_smart_task_elevated(windows_tools(), argument_after(options.args, "--smart-aufgabe-anlegen"));
}

}  // namespace tw
