#pragma once
// The CPU monitor on Windows: PDH counters, registry, CPUID, CPU sets and the
// processors' maximum clocks.
#include <optional>
#include <string>

#include "cpu/cpu_monitor.h"

namespace tw {

// Empty when Windows does not tell (more than 64 processors among others).
MaxClocks read_max_clocks();
CpuIdentity read_cpu_identity();
std::optional<CpuMonitor> create_cpu_monitor();

// "--cpu-lesen" without the CPU-profile block: two samples 1 s apart, the
// second one reported; nothing when the counters are missing.
std::optional<CpuReading> read_cpu_reading();
std::string cpu_report_text();

}  // namespace tw
