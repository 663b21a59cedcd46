#pragma once
#include "adl/adl_library.h"

namespace tw {

// Resolves and starts the driver library. `library` is null when the DLL
// could not be loaded. The connection is never closed: a process that needs
// a fresh one after a driver restart simply connects again.
Result<AdlLibrary> connect_adl(const SymbolLookup* library, AdlMemory memory);

}  // namespace tw
