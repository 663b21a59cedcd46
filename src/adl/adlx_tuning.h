#pragma once
// Reading and writing a card's tuning through ADLX's manual-tuning
// interfaces, and loading a profile onto a card that way.
#include <string>

#include "adl/adlx_library.h"
#include "adl/adlx_werte.h"
#include "adl/gpu_cards.h"
#include "base/result.h"
#include "profil/adrenalin_profile.h"

namespace tw {

// Only failing to obtain an interface fails; a getter that fails leaves its
// field at 0 (or absent, or the fan point out).
[[nodiscard]] Result<Werte> read_werte(const AdlxLibrary& adlx, const AdlxGpu& gpu);

// Clocks and voltage, VRAM, power, fan curve, in this order. A step that
// fails ends the write; the steps before it stay written.
[[nodiscard]] Status write_werte(const AdlxLibrary& adlx, const AdlxGpu& gpu, const Werte& werte);

// Loads the profile file onto the card through ADLX and reads it back.
// Success: "{profile file} geladen über ADLX (Benutzerdefiniert: ja|nein)".
[[nodiscard]] Result<std::string> apply_through_adlx(const AdlxLibrary& adlx, const GpuCard& card,
                                                     const std::string& profile_file);
// The same with the profile already read.
[[nodiscard]] Result<std::string> apply_profile_through_adlx(const AdlxLibrary& adlx,
                                                             const GpuCard& card,
                                                             const AdrenalinProfile& profile,
                                                             const std::string& profile_file);

enum class FactoryState { AtFactory, Changed, Unknown };

FactoryState factory_state(const AdlxLibrary& adlx, const AdlxGpu& gpu);
// Through the cached ADLX; unknown when ADLX or the card's GPU is missing.
FactoryState factory_state(const GpuCard& card);

}  // namespace tw
