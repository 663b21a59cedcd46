#pragma once
// The 30-second verdict: is the graphics memory spilling into shared memory,
// is the page file written while it is full, has C: been written heavily for
// 15 minutes? Core code over samples; every history is bounded.
#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time_stamp.h"
#include "smart/smart_info.h"
#include "ueberwachung/system_sample.h"

namespace tw {

inline constexpr unsigned kMonitoringPeriodS = 30;
inline constexpr std::size_t kBaselineValues = 12;
inline constexpr std::size_t kLongRingValues = 400;
inline constexpr double kHeavyWriteMbS = 20.0;

struct PageEntry {
    double page_out_per_s = 0;
    bool memory_full = false;
};

struct MonitoringHistory {
    explicit MonitoringHistory(std::size_t adapters, unsigned period_s = kMonitoringPeriodS);

    unsigned period_s;
    std::vector<std::deque<double>> baseline;  // per GPU memory adapter: its normal shared-memory level
    std::vector<std::deque<double>> growth;    // shared memory above normal while not full
    std::deque<PageEntry> page_ring;
    std::deque<double> c_ring;                          // MB/s
    std::map<std::string, std::deque<double>> writers;  // process name -> MB/s per tick

    // Ticks in 15 minutes, and in 30 seconds (at least 2).
    std::size_t window_ticks() const;
    std::size_t page_ticks() const;
};

struct Verdict {
    int level = 0;
    std::string text;
};

bool memory_full(const GpuMemoryUse& memory);

// Adds the sample to the histories; the verdict, except for the first sample
// of a sampler, which has no rates yet.
std::optional<Verdict> judge_sample(MonitoringHistory& history, const SystemSample& sample);

// A worn or hot drive raises the level or adds its text.
void merge_drive_alarm(Verdict& verdict, const DriveAlarm& drive);

// Appends "{stamp}  {line}" through the shared log rotation, so a full log
// becomes "ueberwachung.alt.log" first. Errors are ignored: the verdict stands anyway.
void append_monitoring_log(const std::string& path, const LocalTime& time, std::string_view line);

}  // namespace tw
