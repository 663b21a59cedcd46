#pragma once
// The console modes that create and delete the autostart task.
#include "programm/launch_options.h"

namespace tw {

int run_autostart_on(const LaunchOptions& options);   // "--autostart-an"
int run_autostart_off(const LaunchOptions& options);  // "--autostart-aus"

}  // namespace tw
