#pragma once
// The hidden ADLX console modes.
#include "programm/launch_options.h"

namespace tw {

int run_adlx_diagnostics(const LaunchOptions& options);  // "--adlx"
int run_adlx_apply(const LaunchOptions& options);        // "--adlx-setzen"

// Lets every later use of ADLX in this process open the system library.
void use_system_adlx();

}  // namespace tw
