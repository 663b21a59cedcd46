#pragma once
// The CPU profile "CPU.xml": a few processor power settings of a Windows power
// plan plus the power-mode overlay, each by its alias.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tw {

// alias -> value, ordered by alias (byte-wise).
using CpuProfile = std::map<std::string, std::uint32_t>;

struct CpuSettingDef {
    std::string_view alias;
    std::string_view guid;  // setting GUID, lower case
    std::string_view label;
    std::uint32_t max;
    bool class_one;  // only meaningful on hybrid CPUs (P cores)
};

// All settings lie in the processor power management subgroup.
inline constexpr std::string_view kProcessorSubgroup = "54533251-82be-4824-96c1-47b60b740d00";

inline constexpr std::array<CpuSettingDef, 10> kCpuSettings{{
    {"PERFBOOSTMODE", "be337238-0d82-4146-a960-4f3749d470c7", "Boost-Modus (0–6, laut Windows)", 6, false},
    {"PROCTHROTTLEMIN", "893dee8e-2bef-41e0-89c6-b55d0929964c", "Min. Zustand, E-Kerne (Klasse 0) %", 100, false},
    {"PROCTHROTTLEMAX", "bc5038f7-23e0-4960-96da-33abaf5935ec", "Max. Zustand, E-Kerne (Klasse 0) %", 100, false},
    {"PROCTHROTTLEMIN1", "893dee8e-2bef-41e0-89c6-b55d0929964d", "Min. Zustand, P-Kerne (Klasse 1) %", 100, true},
    {"PROCTHROTTLEMAX1", "bc5038f7-23e0-4960-96da-33abaf5935ed", "Max. Zustand, P-Kerne (Klasse 1) %", 100, true},
    {"PERFEPP", "36687f9e-e3a5-4dbf-b1dc-15eb381c6863", "Energie-Vorgabe (EPP), E-Kerne (Klasse 0) %", 100, false},
    {"PERFEPP1", "36687f9e-e3a5-4dbf-b1dc-15eb381c6864", "Energie-Vorgabe (EPP), P-Kerne (Klasse 1) %", 100, true},
    {"CPMINCORES", "0cc5b647-c1df-4637-891a-dec35c318583", "Kerne parken: min. Kerne, E-Kerne (Klasse 0) %", 100,
     false},
    {"CPMINCORES1", "0cc5b647-c1df-4637-891a-dec35c318584", "Kerne parken: min. Kerne, P-Kerne (Klasse 1) %", 100,
     true},
    {"SCHEDPOLICY", "93b8b6dc-0698-4d1c-9ee4-0644e900c85d", "Heterogene Planung (0–5, laut Windows)", 5, false},
}};

// On a CPU without P and E cores these labels speak of all cores.
struct NonHybridLabel {
    std::string_view alias;
    std::string_view label;
};
inline constexpr std::array<NonHybridLabel, 4> kNonHybridLabels{{
    {"PROCTHROTTLEMIN", "Min. Zustand, alle Kerne %"},
    {"PROCTHROTTLEMAX", "Max. Zustand, alle Kerne %"},
    {"PERFEPP", "Energie-Vorgabe (EPP), alle Kerne %"},
    {"CPMINCORES", "Kerne parken: min. Kerne, alle Kerne %"},
}};

// The Windows power-mode overlay; not a power setting, its value indexes
// kPerformanceModes.
inline constexpr std::string_view kPerformanceModeAlias = "LEISTUNGSMODUS";
inline constexpr std::string_view kPerformanceModeLabel = "Leistungsmodus (Energieplan-Overlay)";
inline constexpr std::uint32_t kPerformanceModeMax = 2;

struct PerformanceMode {
    std::string_view name;
    std::string_view overlay_guid;
};

inline constexpr std::array<PerformanceMode, 3> kPerformanceModes{{
    {"Beste Energieeffizienz", "961cc777-2547-4f9d-8174-7d86181b8a7a"},
    {"Ausgewogen", "00000000-0000-0000-0000-000000000000"},
    {"Beste Leistung", "ded574b5-45a0-4f42-8737-46345c09c238"},
}};

const CpuSettingDef* find_cpu_setting(std::string_view alias);
// The label as shown on this CPU (LEISTUNGSMODUS included); empty for an unknown alias.
std::string_view cpu_setting_label(std::string_view alias, bool hybrid);
// Class-1 settings are hidden from comparison and editing on non-hybrid CPUs.
bool cpu_setting_visible(std::string_view alias, bool hybrid);

// The file format itself.
Result<CpuProfile> parse_cpu_profile(std::string_view text);
std::string serialize_cpu_profile(const CpuProfile& profile);

// "CPU.xml" in the data folder.
Result<CpuProfile> read_cpu_profile();
Status write_cpu_profile(const CpuProfile& profile);

// Unsigned 32-bit decimal, optional leading "+", nothing else.
std::optional<std::uint32_t> parse_u32_decimal(std::string_view text);

}  // namespace tw
