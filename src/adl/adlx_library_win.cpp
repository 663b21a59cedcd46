#include "adl/adlx_library_win.h"

#include <windows.h>

namespace tw {

Result<AdlxLibrary> open_adlx_library(const AdlxPrint& debug_print) {
    // Only the system folder, where the driver installs it: a copy planted
    // beside the program or in the current folder must never be loaded.
    // ADLX is never unloaded, so the module handle is not kept.
    HMODULE module = LoadLibraryExW(L"amdadlx64.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const SymbolLookup lookup = [module](const char* name) {
        return reinterpret_cast<void*>(GetProcAddress(module, name));
    };
    return connect_adlx(module != nullptr ? &lookup : nullptr, debug_print);
}

}  // namespace tw
