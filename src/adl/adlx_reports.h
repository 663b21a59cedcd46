#pragma once
// The text of the ADLX console mode "--adlx".
#include <string>

#include "adl/adlx_library.h"

namespace tw {

// Per ADLX GPU: identity, factory state and supported tuning kinds, values.
std::string adlx_gpus_report(const AdlxLibrary& adlx);

}  // namespace tw
