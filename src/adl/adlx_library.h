#pragma once
// The ADLX library once it is started: its system object, the tuning
// services and the GPUs it lists. Core code reaches ADLX only through these
// interfaces, so tests can hand it a fake in-process driver.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "adl/adl_library.h"
#include "adl/adlx_api.h"
#include "adl/adlx_ref.h"
#include "adl/gpu_cards.h"
#include "base/lifetime.h"
#include "base/result.h"

namespace tw {

struct AdlxGpu {
    std::string name;
    std::string pnp;
    std::string subsys;
    AdlxRef<adlx::Gpu> gpu;  // kept for the tuning calls
    std::int32_t unique_id = 0;
};

// Never shut down and never unloaded: ADLX must not be terminated while any
// of its interfaces may still be in use somewhere in the process.
struct AdlxLibrary {
    std::vector<AdlxGpu> gpus;       // in ADLX list order
    adlx::System* system = nullptr;  // a singleton, not reference-counted
    AdlxRef<adlx::GpuTuningServices> tuning;
};

// Where the "ADLX_DEBUG" lines go (standard output in the program).
using AdlxPrint = std::function<void(std::string_view)>;

// Resolves and starts ADLX. `library` is null when the DLL could not be loaded.
[[nodiscard]] Result<AdlxLibrary> connect_adlx(const SymbolLookup* library, const AdlxPrint& debug_print);

// A text ADLX returned: up to the first NUL, at most 512 bytes, valid UTF-8.
std::string adlx_text(const char* text);

// The part of an ADLX PNP string between its second and third "\".
std::string adlx_slot(std::string_view pnp);

// The card's ADLX GPU, matched by PCI slot; null when ADLX does not list it.
const AdlxGpu* find_adlx_gpu(const AdlxLibrary& adlx TW_LIFETIMEBOUND, const GpuCard& card);

// The process's one ADLX connection, opened on first use. `reload` drops the
// cached one and opens anew (the tray does this after a driver restart).
// Null while ADLX cannot be opened: callers treat ADLX as unavailable.
std::shared_ptr<const AdlxLibrary> cached_adlx(bool reload = false);

using AdlxOpener = std::function<Result<AdlxLibrary>()>;
// How cached_adlx opens ADLX; the program installs the system library at
// start, tests install a fake. Without an opener ADLX is unavailable.
// Also empties the cache.
void set_adlx_opener(AdlxOpener opener);

}  // namespace tw
