#pragma once
// The CPU profile against the active power plan: compare, capture, apply into
// the program's own copy "Taktwerk CPU", and return to the user's plan. The
// user's own plan is never written.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "base/system_tools.h"
#include "energie/cpu_profile.h"

namespace tw {

inline constexpr std::string_view kCopyPlanName = "Taktwerk CPU";

struct CpuSettingCheck {
    bool found = false;  // Windows reports a current value
    std::uint32_t current = 0;
    std::string alias;
    std::string label;
    std::uint32_t desired = 0;
    bool operator==(const CpuSettingCheck&) const = default;
};

// "CPU.xml" against the active plan and overlay; class-1 settings only on
// hybrid CPUs.
Result<std::vector<CpuSettingCheck>> compare_cpu_profile(const SystemTools& tools, bool hybrid);
std::string format_comparison(const std::vector<CpuSettingCheck>& checks);

// The processor settings of the active plan as a profile (no performance mode).
Result<CpuProfile> capture_active_plan(const SystemTools& tools);

Result<std::string> apply_cpu_profile(const SystemTools& tools, const CpuProfile& profile);
// Errors are part of the returned text too: the caller shows it either way.
std::string restore_previous_plan(const SystemTools& tools);

Status set_cpu_autostart(bool on);
bool cpu_autostart();

// The block "--cpu-lesen" prints after the CPU report, lines ended by "\n".
std::string cpu_plan_status_text(const SystemTools& tools, bool hybrid);
// The same block as JSON members ("--cpu-lesen --json"): "power_plan",
// "cpu_profile" and "cpu_profile_autostart".
nlohmann::ordered_json cpu_plan_status_json(const SystemTools& tools, bool hybrid);

// "--start" and "--tray": with CPU_AUTOSTART "1", reads "CPU.xml", applies it
// and logs the outcome. Returns the log line, nothing when switched off.
std::optional<std::string> apply_cpu_profile_at_start(const SystemTools& tools);

}  // namespace tw
