#pragma once
// The console mode around the tray's hour of history.
#include "programm/launch_options.h"

namespace tw {

int run_history_csv(const LaunchOptions& options);  // "--verlauf-csv <datei>"

}  // namespace tw
