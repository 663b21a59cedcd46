#pragma once
// Which profile each of the cards at positions 1-3 gets while a game runs.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "spiele/games_list.h"

namespace tw {

struct GamePlan {
    GameProfiles profiles;           // by card position 1-3; none = base profile
    std::vector<std::string> notes;  // why a slot was not applied
};

// The card on bus 7 runs AI workloads; without one the third card counts.
std::size_t ai_card_index(const std::vector<std::int32_t>& card_buses);

// `card_buses` and `has_base_profile` in card order. A game profile is never
// planned for a card without a base profile: there would be no way back.
GamePlan game_plan(const GameEntry* entry, const std::vector<std::int32_t>& card_buses,
                   const std::vector<bool>& has_base_profile);

}  // namespace tw
