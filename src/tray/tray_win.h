#pragma once
#include "programm/launch_options.h"

namespace tw {

// "--tray": the background process in the notification area.
int run_tray(const LaunchOptions& options);

}  // namespace tw
