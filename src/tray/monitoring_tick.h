#pragma once
// Timer 3: the verdict every 30 s, its log "ueberwachung.log", the red
// balloon, and the SSD temperature alarms. Core code; the tray hands in the clock.
#include <string>

#include "base/time_stamp.h"
#include "tray/tray_state.h"

namespace tw {

// A fresh state (empty histories, no verdict) for the stored card list.
void build_monitoring_state(TrayState& state, TrayShell& shell);

void monitoring_tick(TrayState& state, TrayShell& shell, double monotonic_s, const LocalTime& now);

}  // namespace tw
