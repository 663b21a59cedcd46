/*
 * Answers questions about the tray's state record: which profile a card should hold, which cards
 * are left alone, and what the tooltip says. Only take_card_back changes the state; the others
 * just read it.
 */
#include "tray/tray_state.h"

#include "base/text.h"
#include "profil/assignment.h"

namespace tw {
namespace {

constexpr std::size_t kTooltipUnits = 127;  // the shell's buffer holds 128 with the terminator

// The first match wins: monitoring switched off hides a warning, and a warning hides the counts.
// One of two active gives "Warnung: 1/2 Profile aktiv", two of two the bare counts.
std::string profiles_part(const TrayState& state) {
    if (!state.monitoring) return "Überwachung aus";
    if (state.warning) return "Warnung: " + *state.warning;
    if (state.profiles_assigned == 0) return "keine Profile zugeordnet";
    const std::string counts =
        std::to_string(state.profiles_active) + "/" + std::to_string(state.profiles_assigned) + " Profile aktiv";
    return state.profiles_active == state.profiles_assigned ? counts : "Warnung: " + counts;
}

}  // namespace

std::optional<std::string> profile_in_charge(const TrayState& state, const GpuCard& card, std::size_t number,
                                             const SettingsStore& settings) {
    // `number` must be at least 1, as 0 would wrap in the index. Cards beyond the game slots go
    // straight to their assignment.
    if (number <= kGameSlots && state.games.profiles[number - 1]) return state.games.profiles[number - 1];
    return profile_of_card(card, state.cards, settings);
}

std::uint32_t cards_left_alone(const TrayState& state) {
    std::uint32_t cards = 0;
    // The mask has 32 bits, so later cards are not reported. GPU 3 sets bit 2, value 4.
    for (std::size_t i = 0; i < state.cards.size() && i < 32; ++i) {
        const auto watch = state.watch.find(card_key(state.cards[i]));
        if (watch != state.watch.end() && watch->second.foreign && watch->second.foreign->given_up) {
            cards |= std::uint32_t{1} << i;
        }
    }
    return cards;
}

bool take_card_back(TrayState& state, std::size_t number) {
    // The range is tested before the shift, which is undefined for 32 or more. A set bit also
    // proves that the card is listed and has a watch entry.
    if (number == 0 || number > 32 || (cards_left_alone(state) & (std::uint32_t{1} << (number - 1))) == 0) {
        return false;
    }
    state.watch[card_key(state.cards[number - 1])].foreign.reset();
    return true;
}

std::string tray_tooltip(const TrayState& state) {
    std::string text = "Taktwerk – ";
    const bool judged = state.monitor && state.monitor->level;
    text += judged ? "Lücke " + std::string(level_word(*state.monitor->level)) : "Lücke wird gemessen";
    if (state.traffic_light) text += " · Temperatur " + std::string(level_word(*state.traffic_light));
    if (state.games.active_game) text += " · aktiv: " + *state.games.active_game;
    text += " · " + profiles_part(state);
    // Counted in UTF-16 units, not bytes, because the text holds umlauts and dashes. The profile
    // part stands last and is the first to be cut.
    return cut_to_utf16_units(text, kTooltipUnits);
}

}  // namespace tw
