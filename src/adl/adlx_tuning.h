#pragma once
// Reading and writing a card's tuning through ADLX's manual-tuning
// interfaces.
#include <string>

#include "adl/adlx_library.h"
#include "adl/adlx_werte.h"
#include "adl/gpu_cards.h"
#include "base/result.h"

namespace tw {

// Only failing to obtain an interface fails; a getter that fails leaves its
// field at 0 (or absent, or the fan point out).
[[nodiscard]] Result<Werte> read_werte(const AdlxLibrary& adlx, const AdlxGpu& gpu);

// Clocks and voltage, VRAM, power, fan curve, in this order. A step that
// fails ends the write; the steps before it stay written.
[[nodiscard]] Status write_werte(const AdlxLibrary& adlx, const AdlxGpu& gpu, const Werte& werte);

enum class FactoryState { AtFactory, Changed, Unknown };

FactoryState factory_state(const AdlxLibrary& adlx, const AdlxGpu& gpu);
// Through the cached ADLX; unknown when ADLX or the card's GPU is missing.
FactoryState factory_state(const GpuCard& card);

}  // namespace tw
