#pragma once
// The console modes around the cards: read, compare, apply, assign, release.
#include <string>

#include "programm/launch_options.h"

namespace tw {

int run_reading(const LaunchOptions& options);         // "--lesen"
int run_comparison(const LaunchOptions& options);      // "--vergleich"
int run_apply_all(const LaunchOptions& options);       // "--anwenden"
int run_apply_selected(const LaunchOptions& options);  // "--anwenden-gpu"

// "--start" without its window: apply every profile and the CPU profile; on
// failure the message the window opens with.
struct StartLoad {
    bool all_ok = false;
    std::string message;
};
StartLoad start_load();

int run_release(const LaunchOptions& options);  // "--freigeben <SUBSYS>"

// "--zuordnen" before the mode; true when the file was assigned.
bool run_assignment(const Assignment& assignment);

}  // namespace tw
