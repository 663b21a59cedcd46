#pragma once
// The console modes around the CPU: the CPU report and the CPU profile.
#include "programm/launch_options.h"

namespace tw {

int run_cpu_reading(const LaunchOptions& options);     // "--cpu-lesen"
int run_cpu_comparison(const LaunchOptions& options);  // "--cpu-vergleich"

}  // namespace tw
