#pragma once
// The Windows reliability counters, asked through PowerShell: the last
// resort for drives whose own health data cannot be read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/system_tools.h"
#include "smart/smart_info.h"

namespace tw {

// Below the system folder, where Windows keeps PowerShell.
inline constexpr std::string_view kPowershellTool = "WindowsPowerShell\\v1.0\\powershell";
extern const std::string_view kReliabilityCommand;

struct ReliabilityRecord {
    std::uint64_t device_id = 0;
    std::optional<std::uint8_t> wear;  // capped at 100
    std::optional<double> temperature_c;
    std::optional<std::uint64_t> power_on_hours;
    std::optional<std::uint64_t> unsafe_shutdowns;
    std::optional<std::uint64_t> media_errors;

    bool operator==(const ReliabilityRecord&) const = default;
};

// What PowerShell printed: a JSON array gives one record per usable element,
// a single object one record, anything else none.
std::vector<ReliabilityRecord> parse_reliability_output(std::string_view output);

// Runs the query; any failure gives no records.
std::vector<ReliabilityRecord> read_reliability_counters(const SystemTools& tools);

// Fills a drive from the first record of its number when that record has a
// wear value, unless the drive has its own written total.
void merge_reliability(SmartInfo& info, const std::vector<ReliabilityRecord>& records);

}  // namespace tw
