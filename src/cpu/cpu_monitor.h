#pragma once
// CPU identity, per-processor load, estimated clocks and package power. The
// arithmetic lives here; the Windows adapter (cpu_monitor_win.h) reads the
// counters, the registry, CPUID and the power information.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/counters.h"
#include "cpu/cpu_sets.h"

namespace tw {

// Processor number -> MaxMhz as Windows reports it.
using MaxClocks = std::map<unsigned, double>;

struct CpuIdentity {
    std::string model;  // "CPU (Modell nicht lesbar)" when unreadable
    std::string vendor;
    double nominal_mhz = 0;
    CpuTopology topology;
    MaxClocks max_mhz;
};

inline constexpr const char* kUnreadableModel = "CPU (Modell nicht lesbar)";

struct ProcessorLoad {
    bool multi_ccd = false;
    unsigned ccd_index = 0;
    bool performance_known = false;
    double performance_pct = 0;
    bool clock_known = false;
    double clock_mhz = 0;
    bool max_known = false;
    double max_mhz = 0;
    unsigned number = 0;
    double load_pct = 0;
    bool capped = false;
    std::uint8_t kind = 0;  // 0 no P/E distinction, 1 P core, 2 E core
    std::uint8_t core_index = 0;
    bool operator==(const ProcessorLoad&) const = default;
};

struct CpuSample {
    std::optional<double> package_power_w;
    std::string power_source;  // "Energy Meter", "Power Meter" or empty
    std::string model;
    std::string vendor;
    std::vector<ProcessorLoad> processors;  // group 0, by number
    double nominal_mhz = 0;
    double total_load_pct = 0;
    bool hybrid = false;
    bool no_data = false;
    bool clocks_indistinguishable = false;
    bool no_turbo_max = false;
};

struct PackagePower {
    std::optional<double> watts;
    std::string source;
};

struct CoreGroup {
    std::string label;
    unsigned cores = 0;
    unsigned threads = 0;
    double load_pct = 0;
    bool has_clock = false;
    double clock_mhz = 0;
    bool any_capped = false;
    bool operator==(const CoreGroup&) const = default;
};

// "0,7" -> 7; other groups, "_Total" and anything else -> nothing.
std::optional<unsigned> group0_processor(std::string_view instance);

// The energy meter delivers milliwatts; only valid data that is 0 or a
// positive finite number counts.
std::optional<double> energy_meter_watts(const std::optional<CounterValue>& read);
// Sum of the accepted instances; absent unless at least one was accepted.
std::optional<double> power_meter_watts(std::span<const CounterItem> items);

// One evaluation of the two wildcard counters' instances.
CpuSample evaluate_cpu_sample(const CpuIdentity& identity, std::span<const CounterItem> utility,
                              std::span<const CounterItem> performance, PackagePower power);

std::vector<CoreGroup> group_cores(const std::vector<ProcessorLoad>& processors);

// 3700 -> "3,70 GHz"
std::string format_ghz(double mhz);

class CpuMonitor {
public:
    // Nothing when the query is missing or the utility or performance counter
    // cannot be added.
    static std::optional<CpuMonitor> create(std::unique_ptr<CounterQuery> query, CpuIdentity identity);

    CpuSample sample();
    const CpuIdentity& identity() const { return identity_; }

private:
    CpuMonitor(std::unique_ptr<CounterQuery> query, CpuIdentity identity) noexcept
        : query_(std::move(query)), identity_(std::move(identity)) {}

    PackagePower package_power();

    std::unique_ptr<CounterQuery> query_;
    CpuIdentity identity_;
    CounterId utility_ = 0;
    CounterId performance_ = 0;
    std::optional<CounterId> energy_meter_;
    std::optional<CounterId> power_meter_;
};

inline constexpr const char* kCpuCountersMissing = "FEHLER: CPU-Zähler (Processor Information) nicht verfügbar\n";
// The same, as the reason after a tile's "nicht messbar".
inline constexpr std::string_view kCpuCountersMissingReason = "CPU-Zähler nicht verfügbar";
// The counters open but deliver no processor.
inline constexpr std::string_view kCpuNoValuesReason = "CPU-Zähler liefern keine Werte";

// The report of "--cpu-lesen" for one sample; `max_mhz` as Windows lists it.
std::string cpu_report_text(const CpuSample& sample, const MaxClocks& max_mhz);

// One sample with the clocks Windows lists, as "--cpu-lesen" reports it.
struct CpuReading {
    CpuSample sample;
    MaxClocks max_mhz;
};

// The same facts as JSON members "cpu" and "cpu_error" ("--cpu-lesen --json");
// without a reading (no counters) "cpu" is null and "cpu_error" says why.
nlohmann::ordered_json cpu_report_json(const std::optional<CpuReading>& reading);

}  // namespace tw
