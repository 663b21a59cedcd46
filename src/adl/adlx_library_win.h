#pragma once
// The real ADLX: amdadlx64.dll from the system folder.
#include "adl/adlx_library.h"

namespace tw {

// Opens ADLX anew; "ADLX_DEBUG" lines go to `debug_print`.
Result<AdlxLibrary> open_adlx_library(const AdlxPrint& debug_print);

}  // namespace tw
