#pragma once
// Texts and status rules of the frame's actions, apart from the Win32 calls.
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "gui/window_state.h"
#include "profil/compare_apply.h"

namespace tw {

inline constexpr std::string_view kHelpTitle = "Taktwerk – Anleitung";
extern const std::string_view kHelpText;
inline constexpr std::string_view kNoProfileAssigned =
    "Keiner Karte ist ein Profil zugeordnet.\nErst „Profil wählen …“ benutzen.";

// The assigned profile file of a card view, if any.
std::optional<std::string> assigned_profile(const CardView& view);

// The yes/no question before applying.
std::string apply_question(const std::vector<CardView>& cards);

// Card status after "Vergleichen".
void set_compare_status(CardView& view, const Result<ProfileComparison>& comparison);
// The profile status the 2-s refresh stores from a comparison.
ProfileStatus profile_status(const Result<ProfileComparison>& comparison);

// The lines of one card in the comparison log.
std::vector<std::string> compare_log_lines(const CardView& view, int number,
                                           const Result<ProfileComparison>& comparison);

}  // namespace tw
