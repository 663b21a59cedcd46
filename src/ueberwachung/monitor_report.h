#pragma once
// The monitoring report of "--ueberwachung-lesen": one sample as German text.
#include <optional>
#include <string>
#include <vector>

#include "ueberwachung/system_sample.h"

namespace tw {

// What the report needs of one disk's SMART record.
struct DiskWriteToday {
    bool has_values = false;         // kind is not "no values"
    bool has_written_total = false;
    bool has_written_today = false;  // written_today_gb is valid
    double written_today_gb = 0;
};

// The SMART side of the report: one record per disk and the worst wear alarm's
// text. Empty until the SMART reader fills it, which gives the estimate line.
struct MonitorSmart {
    std::vector<DiskWriteToday> disks;
    std::optional<std::string> wear_alarm;
};

// Lines ended by "\n"; `errors` are the sampler's "nicht messbar" notes.
std::string format_monitor_report(const SystemSample& sample, const std::vector<std::string>& errors,
                                  const MonitorSmart& smart);

}  // namespace tw
