#pragma once
// One pass of the temperature alarms for one group of sensors: log lines,
// one balloon for all changes, and the traffic light in icon and tooltip.
#include <string>
#include <string_view>
#include <vector>

#include "tray/tray_state.h"
#include "ueberwachung/temperature_alarm.h"

namespace tw {

inline constexpr unsigned kGpuMissLimit = 30;  // one-second passes
inline constexpr unsigned kSsdMissLimit = 2;   // 30-second passes

void run_alarms(TrayState& state, TrayShell& shell, std::string_view group, const std::vector<AlarmReading>& readings,
                unsigned miss_limit);

}  // namespace tw
