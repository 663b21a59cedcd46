#pragma once
// Windows' CPU set information: where each logical processor sits.
#include "cpu/cpu_sets.h"

namespace tw {

// Empty when Windows cannot tell.
CpuTopology read_cpu_topology();
// P and E cores; read once per process, on first use.
bool is_hybrid_cpu();

}  // namespace tw
