/*
 * Prints the disk report, writes the disk values to a file or has the task created, by passing the
 * system's sources and tools to the functions that do the work.
 */
#include "programm/smart_modes_win.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/system_tools_win.h"
#include "programm/console_win.h"
#include "programm/json_output.h"
#include "smart/smart_report.h"
#include "smart/smart_task.h"
#include "smart/smart_win.h"

namespace tw {

int run_smart_read(const LaunchOptions& options) {
    const std::vector<SmartInfo> drives = read_smart_now(false);
    const bool task_exists = smart_task_exists(windows_tools());
    console::print(options.json ? json_document_text(smart_report_json(drives, task_exists))
                                : smart_report_text(drives, task_exists));
    return 0;
}

int run_smart_write(const LaunchOptions&) {
    const auto written = write_smart_json(windows_smart_sources(), smart_clock_now());
    // On success the result is itself the line to print; on failure the error follows "FEHLER: ".
    console::print(written ? *written + "\n" : "FEHLER: " + written.error() + "\n");
    return written ? 0 : 1;
}

int run_smart_task_create(const LaunchOptions& options) {
    // Without an argument after the option an empty text is passed on.
    return create_smart_task_elevated(windows_tools(), argument_after(options.args, "--smart-aufgabe-anlegen"));
}

}  // namespace tw
