/*
 * Turns a game entry's slots into one profile per card position, in two passes. The first resolves
 * each filled slot to a card and holds back the AI card unless the entry is confirmed; the second
 * drops profiles from cards without a base profile. Each drop leaves a note for the log. The
 * result depends on the arguments alone.
 */
#include "spiele/game_plan.h"

#include <algorithm>

namespace tw {
namespace {

constexpr std::int32_t kAiBus = 7;

std::string slot_label(std::size_t slot) {
    return "GPU-" + std::to_string(slot + 1);
}

// The card a slot means, or a note why there is none.
struct SlotTarget {
    std::optional<std::size_t> index;
    std::string note;
};

SlotTarget slot_target(const GameEntry& entry, std::size_t slot, const std::vector<std::int32_t>& buses) {
    std::size_t index = slot;
    // A stored bus wins over the position: with buses {3, 7, 12}, slot 0 with bus 12 means index
    // 2.
    if (const auto bus = entry.bus[slot]) {
        const auto found = std::find(buses.begin(), buses.end(), *bus);
        if (found == buses.end()) {
            return {std::nullopt,
                    slot_label(slot) + ": Karte auf Bus " + std::to_string(*bus) + " nicht da – nichts angewendet"};
        }
        index = static_cast<std::size_t>(found - buses.begin());
    }
    // Also turns away a card found by bus in fourth place or later, as the plan has no position
    // for it.
    if (index >= kGameSlots || index >= buses.size()) {
        return {std::nullopt, slot_label(slot) + ": keine Karte an dieser Stelle – nichts angewendet"};
    }
    return {index, {}};
}

}  // namespace

std::size_t ai_card_index(const std::vector<std::int32_t>& card_buses) {
    const auto found = std::find(card_buses.begin(), card_buses.end(), kAiBus);
    // With fewer than three cards the fallback 2 lies past the end; no slot then resolves to it,
    // because slot_target checks the count.
    return found == card_buses.end() ? 2 : static_cast<std::size_t>(found - card_buses.begin());
}

GamePlan game_plan(const GameEntry* entry, const std::vector<std::int32_t>& card_buses,
                   const std::vector<bool>& has_base_profile) {
    GamePlan plan;
    if (!entry) return plan;
    const std::size_t ai_index = ai_card_index(card_buses);
    for (std::size_t slot = 0; slot < kGameSlots; ++slot) {
        if (!entry->gpu[slot]) continue;
        const SlotTarget target = slot_target(*entry, slot, card_buses);
        if (!target.index) {
            plan.notes.push_back(target.note);
            continue;
        }
        if (*target.index == ai_index && !entry->schutz_bestaetigt) {
            const auto bus = ai_index < card_buses.size() ? std::optional(card_buses[ai_index]) : std::nullopt;
            plan.notes.push_back(ai_text(ai_index, bus) + " – ohne Bestätigung nicht angewendet");
            continue;
        }
        plan.profiles[*target.index] = entry->gpu[slot];
    }
    // Checked by card and not by slot, as a slot's bus may have led to another position; a missing
    // flag counts as no base profile.
    for (std::size_t index = 0; index < kGameSlots; ++index) {
        if (!plan.profiles[index]) continue;
        if (index < has_base_profile.size() && has_base_profile[index]) continue;
        plan.profiles[index].reset();
        plan.notes.push_back("GPU " + std::to_string(index + 1) +
                             ": kein Grundprofil – Spielprofil hier nicht angewendet (sonst gäbe es kein Zurück)");
    }
    return plan;
}

}  // namespace tw
