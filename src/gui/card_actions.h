#pragma once
// Texts and rules of a card's profile controls ("Profil wählen …", the
// profile field and its list), apart from the dialogs and files.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/window_state.h"

namespace tw {

inline constexpr std::string_view kProfileMismatchTitle = "Taktwerk – Profil passt nicht";
inline constexpr std::string_view kNoProfileStatus = "Kein Profil – Karte bleibt unverändert";

// "Adrenalin-Profil für {card} wählen"
std::string chooser_title(const GpuCard& card, int number);
// "Profil zugeordnet: {file}", with " (Hinweis: {notes})" when there are any.
std::string assigned_status(const std::string& file, const std::vector<std::string>& notes);

// The profile field opens the card's list, or closes it when it is open.
void toggle_card_list(WindowState& state, std::size_t card);

// A list entry: entry 0 removes the assignment, entry i > 0 is the i-th file.
struct ListChoice {
    std::size_t card = 0;
    std::optional<std::string> file;  // none: remove
};
// Closes the list; nothing for an entry or card that is not there.
std::optional<ListChoice> take_list_choice(WindowState& state, std::size_t card, std::size_t entry);

// The box text when the export belongs to another card model (device ids
// compared without regard to case); nothing when it fits.
std::optional<std::string> other_card_refusal(const std::string& file, std::string_view profile_dev,
                                              std::string_view card_dev);

}  // namespace tw
