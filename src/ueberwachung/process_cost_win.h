#pragma once
// Reading the running tray's process times and private memory.
#include <optional>

#include "ueberwachung/process_cost.h"

namespace tw {

// None without a tray, or when its process cannot be opened.
std::optional<ProcessTimes> tray_process_times(double monotonic_s);

}  // namespace tw
