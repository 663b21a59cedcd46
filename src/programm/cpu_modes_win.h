#pragma once
// The console mode around the CPU profile.
#include "programm/launch_options.h"

namespace tw {

int run_cpu_comparison(const LaunchOptions& options);  // "--cpu-vergleich"

}  // namespace tw
