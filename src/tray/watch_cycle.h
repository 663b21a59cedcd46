#pragma once
// Keeps every card on its profile: compares each card with its profile and
// loads it again when the driver dropped it (driver restart, crash recovery).
#include <string>

#include "tray/tray_state.h"

namespace tw {

struct WatchCycle {
    std::string reason;   // "Start", "Takt", "verzögert", "manuell", "Überwachung an", ...
    bool reinit = false;  // open the driver libraries anew first
    bool forced = false;  // load every profile, even when all values match
};

inline constexpr unsigned kDriverRetryDelayMs = 10'000;

void watch_cycle(TrayState& state, TrayDriver& driver, TrayShell& shell, const WatchCycle& cycle);

}  // namespace tw
