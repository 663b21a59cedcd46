#pragma once
// The console modes around disk health.
#include "programm/launch_options.h"

namespace tw {

int run_smart_read(const LaunchOptions& options);         // "--smart-lesen"
int run_smart_write(const LaunchOptions& options);        // "--smart-schreiben"
int run_smart_task_create(const LaunchOptions& options);  // "--smart-aufgabe-anlegen"

}  // namespace tw
