#pragma once
// The console mode of the system monitor.
#include "programm/launch_options.h"

namespace tw {

int run_monitor_report(const LaunchOptions& options);  // "--ueberwachung-lesen"

}  // namespace tw
