#pragma once
// The system sampler on Windows: PDH, DXGI, processor times and memory.
#include <vector>

#include "ueberwachung/sampler.h"

namespace tw {

SystemSampler create_system_sampler(const std::vector<GpuCard>& cards, SamplerOptions options);

}  // namespace tw
