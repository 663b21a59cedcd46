#pragma once
// The texts of the two ADLX console modes, "--adlx" and "--adlx-setzen".
#include <string>
#include <vector>

#include "adl/adlx_library.h"
#include "base/settings_store.h"

namespace tw {

// Per ADLX GPU: identity, factory state and supported tuning kinds, values.
std::string adlx_gpus_report(const AdlxLibrary& adlx);

// Loads each card's assigned profile through ADLX, one line per card that
// has one.
std::string adlx_apply_report(const AdlxLibrary& adlx, const std::vector<GpuCard>& cards,
                              const SettingsStore& store);

}  // namespace tw
