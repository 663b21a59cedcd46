#pragma once
// The read-only console reports "--lesen" and "--vergleich", as text and as
// JSON ("--json"; members in docs/json-berichte.md).
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "adl/gpu_cards.h"
#include "base/settings_store.h"
#include "base/time_stamp.h"

namespace tw {

std::string reading_report(const AdlLibrary& adl, const std::vector<GpuCard>& cards, const SettingsStore& store,
                           const LocalTime& now);
std::string comparison_console_report(const AdlLibrary& adl, const std::vector<GpuCard>& cards, const LocalTime& now);

// The same facts as one document each; the cards in report order, what the
// driver does not report as null.
nlohmann::ordered_json reading_json(const AdlLibrary& adl, const std::vector<GpuCard>& cards,
                                    const SettingsStore& store, const LocalTime& now);
nlohmann::ordered_json comparison_json(const AdlLibrary& adl, const std::vector<GpuCard>& cards, const LocalTime& now);

// Console output writes "\r\n" of the shared report texts as "\n".
std::string console_line_ends(std::string text);

}  // namespace tw
