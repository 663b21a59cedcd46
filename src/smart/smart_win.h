#pragma once
// SMART for the hosts: the real drives, tools and clock wired to the reader.
// The monitoring report and the window take their lists from here.
#include <memory>
#include <vector>

#include "smart/smart_files.h"
#include "smart/smart_info.h"
#include "smart/smart_thread.h"

namespace tw {

SmartClock smart_clock_now();
SmartSources windows_smart_sources();

// ReadSmart with the real drives: a fresh "smart.json", else every drive.
std::vector<SmartInfo> read_smart_now(bool persist_day_state);

// The process's one reader thread (started on the first call; later calls,
// whatever their flag, attach to the same result).
std::shared_ptr<SharedSmartResult> start_smart_thread(bool persist_day_state);

}  // namespace tw
