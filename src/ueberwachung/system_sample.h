#pragma once
// One measurement of the system monitor, a plain value copied to whoever shows
// or stores it. GB = 2^30 bytes, MB = 2^20 bytes, rates per second.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tw {

inline constexpr double kBytesPerGb = 1024.0 * 1024.0 * 1024.0;
inline constexpr double kBytesPerMb = 1024.0 * 1024.0;

// Bytes written per drive letter since local midnight.
using WrittenToday = std::map<char, double>;

struct DriveWrite {
    char letter = 'C';
    double write_mb_s = 0;
    bool operator==(const DriveWrite&) const = default;
};

struct ProcessWrite {
    std::string name;
    double write_mb_s = 0;
    bool operator==(const ProcessWrite&) const = default;
};

struct GpuMemoryUse {
    std::string label;
    double dedicated_used_gb = 0;
    double shared_used_gb = 0;
    double dedicated_total_gb = 0;
    std::uint64_t card_number = 0;  // 0: not matched to a card
    bool matched = false;
    bool operator==(const GpuMemoryUse&) const = default;
};

struct SystemSample {
    std::string time;  // "YYYY-MM-DD HH:MM:SS", local
    double cpu_total_pct = 0;
    double cpu_max_core_pct = 0;
    double ram_free_gb = 0;
    double commit_used_gb = 0;
    double commit_limit_gb = 0;
    double pagefile_used_gb = 0;
    std::optional<double> paging_usage_pct;
    std::optional<double> paging_peak_pct;
    std::optional<double> page_output_per_s;
    std::optional<double> wsl_vm_write_mb_s;
    std::vector<DriveWrite> drives;
    std::vector<ProcessWrite> process_writes;  // highest rate first
    std::vector<ProcessWrite> top_writers;     // at most 3, display names
    std::vector<ProcessWrite> vm_processes;    // counter order, 0 included
    std::vector<GpuMemoryUse> gpu_memory;
    WrittenToday written_today;
    bool first = false;  // rates and CPU load not yet meaningful
};

}  // namespace tw
