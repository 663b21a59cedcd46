/*
 * Words the messages for assigning a profile to a card and keeps the rules of the drop-down list.
 * The window state holds one open list at most, as a card index, and the calls here change just
 * that index; the chosen file goes back to the caller to act on.
 */
#include "gui/card_actions.h"

#include "base/text.h"

namespace tw {

std::string chooser_title(const GpuCard& card, int number) {
    return "Adrenalin-Profil für " + card_label(card, number) + " wählen";
}

std::string assigned_status(const std::string& file, const std::vector<std::string>& notes) {
    std::string text = "Profil zugeordnet: " + file;
    if (!notes.empty()) text += " (Hinweis: " + join(notes, "; ") + ")";
    return text;
}

void toggle_card_list(WindowState& state, std::size_t card) {
    // Tested before the range check, so a list whose card is gone can still be closed.
    if (state.overview.open_card_list == card) {
        state.overview.open_card_list.reset();
    } else if (card < state.cards.size()) {
        state.overview.open_card_list = card;
    }
}

std::optional<ListChoice> take_list_choice(WindowState& state, std::size_t card, std::size_t entry) {
    // Closes first, so an invalid entry also shuts the list.
    state.overview.open_card_list.reset();
    if (card >= state.cards.size()) return std::nullopt;
    const CardView& view = state.cards[card];
    // The list has one entry more than there are files: with 3 files, entry 3 is profiles[2] and
    // entry 4 is refused.
    if (entry > view.profiles.size()) return std::nullopt;
    if (entry == 0) return ListChoice{card, std::nullopt};
    return ListChoice{card, view.profiles[entry - 1]};
}

std::optional<std::string> other_card_refusal(const std::string& file, std::string_view profile_dev,
                                              std::string_view card_dev) {
    if (equals_ignoring_ascii_case(profile_dev, card_dev)) return std::nullopt;
    return "„" + file + "“ ist für eine andere Karte (DevID " + std::string(profile_dev) + " statt " +
           std::string(card_dev) + ").\nNicht zugeordnet.";
}

}  // namespace tw
