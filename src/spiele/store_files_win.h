#pragma once
// The store scan over the real system: registry, files and environment.
#include <string>
#include <string_view>
#include <vector>

#include "spiele/store_suggestions.h"

namespace tw {

const StoreFiles& windows_store_files();
// Windows' own lower-casing (invariant locale), which knows every script.
std::string windows_lower_case(std::string_view text);
// What the games page's "Vorschläge Steam/Epic" runs.
std::vector<StoreSuggestion> scan_store_suggestions();

}  // namespace tw
