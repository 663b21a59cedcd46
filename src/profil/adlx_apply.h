#pragma once
// Loading an Adrenalin export onto a card through ADLX: the export turned
// into the ADLX value set, written, read back and checked.
#include <string>
#include <vector>

#include "adl/adlx_library.h"
#include "adl/adlx_werte.h"
#include "adl/gpu_cards.h"
#include "base/result.h"
#include "base/settings_store.h"
#include "profil/adrenalin_profile.h"

namespace tw {

// All required values, or the first one missing.
[[nodiscard]] Result<Werte> werte_from_profile(const AdrenalinProfile& profile);

// Success: "{profile file} geladen über ADLX (Benutzerdefiniert: ja|nein)".
[[nodiscard]] Result<std::string> apply_through_adlx(const AdlxLibrary& adlx, const GpuCard& card,
                                                     const AdrenalinProfile& profile, const std::string& profile_file);

// "--adlx-setzen": loads each card's assigned profile through ADLX, one line
// per card that has one.
std::string adlx_apply_report(const AdlxLibrary& adlx, const std::vector<GpuCard>& cards, const SettingsStore& store);

}  // namespace tw
