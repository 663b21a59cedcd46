// The game plan: which card each slot means and when a slot is refused.
#include "spiele/game_plan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tw {
namespace {

using ::testing::ElementsAreArray;

const std::string kAi7 =
    "GPU-2 (Bus 7) läuft KI – ein Profilwechsel kann das Modell stören. – ohne Bestätigung "
    "nicht angewendet";
const std::string kAi3 =
    "GPU-3 (Bus 10) läuft KI – ein Profilwechsel kann das Modell stören. – ohne "
    "Bestätigung nicht angewendet";

// One entry and the cards it meets. gpu and bus are indexed by slot, buses and base by card
// position, and profiles by card position too, so a profile can end up at another index than its
// slot.
struct PlanCase {
    const char* what;
    std::array<std::optional<std::string>, 3> gpu;
    std::array<std::optional<std::int32_t>, 3> bus;
    bool confirmed;
    std::vector<std::int32_t> buses;
    std::vector<bool> base;
    GameProfiles profiles;
    std::vector<std::string> notes;
};

TEST(GamePlanTest, SlotsAndTheirRefusals) {
    const std::nullopt_t none = std::nullopt;
    // In "by bus, crossing positions" slot 1 asks for bus 10, which is card index 2. With no bus 7
    // present that is the AI card, and unconfirmed it gives only kAi3; slot 2 asks for bus 3,
    // index 0, so "b" lands first in profiles. Bus 8 does exist at index 3 but lies beyond the
    // three places a plan has. In "notes in order" the slot notes for GPU-1 and GPU-3 come before
    // the missing base profile of GPU 2, although 2 is the lower number.
    const PlanCase cases[] = {
        {"by position", {"a", none, "c"}, {}, true, {3, 12, 10}, {true, true, true}, {"a", none, "c"}, {}},
        {"by bus, crossing positions",
         {"a", "b", none},
         {10, 3, none},
         false,
         {3, 12, 10, 8},
         {true, true, true, true},
         {"b", none, none},
         {kAi3}},
        {"bus missing",
         {"a", none, none},
         {5, none, none},
         false,
         {3, 12},
         {true, true},
         {},
         {"GPU-1: Karte auf Bus 5 nicht da – nichts angewendet"}},
        {"bus of the fourth card",
         {"a", none, none},
         {8, none, none},
         false,
         {3, 12, 10, 8},
         {true, true, true, true},
         {},
         {"GPU-1: keine Karte an dieser Stelle – nichts angewendet"}},
        {"position beyond the cards",
         {none, "b", none},
         {},
         false,
         {3},
         {true},
         {},
         {"GPU-2: keine Karte an dieser Stelle – nichts angewendet"}},
        {"AI card on bus 7 unconfirmed",
         {"a", "b", none},
         {3, 7, none},
         false,
         {3, 7, 10},
         {true, true, true},
         {"a", none, none},
         {kAi7}},
        {"AI card on bus 7 confirmed",
         {"a", "b", "c"},
         {3, 7, none},
         true,
         {3, 7, 10},
         {true, true, true},
         {"a", "b", "c"},
         {}},
        {"no bus 7: the third card is the AI card",
         {none, none, "c"},
         {},
         false,
         {3, 12, 10},
         {true, true, true},
         {},
         {kAi3}},
        {"later slot on the same card wins",
         {"a", "b", none},
         {12, 12, none},
         false,
         {3, 12, 10},
         {true, true, true},
         {none, "b", none},
         {}},
        {"no base profile: never loaded",
         {"a", "b", none},
         {},
         false,
         {3, 12, 10},
         {false, true, true},
         {none, "b", none},
         {"GPU 1: kein Grundprofil – Spielprofil hier nicht angewendet (sonst gäbe es kein Zurück)"}},
        {"notes in order",
         {"a", "b", "c"},
         {99, none, none},
         false,
         {3, 12, 10},
         {true, false, true},
         {},
         {"GPU-1: Karte auf Bus 99 nicht da – nichts angewendet", kAi3,
          "GPU 2: kein Grundprofil – Spielprofil hier nicht angewendet (sonst gäbe es kein Zurück)"}},
    };
    for (const PlanCase& c : cases) {
        GameEntry entry;
        entry.gpu = c.gpu;
        entry.bus = c.bus;
        entry.schutz_bestaetigt = c.confirmed;
        const GamePlan plan = game_plan(&entry, c.buses, c.base);
        EXPECT_EQ(plan.profiles, c.profiles) << c.what;
        // Notes are compared in order as well as in content.
        EXPECT_THAT(plan.notes, ElementsAreArray(c.notes)) << c.what;
    }
}

// A null entry is allowed and gives an empty plan with no notes, even though a card sits on bus 7.
TEST(GamePlanTest, NoEntryPlansNothing) {
    const GamePlan plan = game_plan(nullptr, {3, 7, 10}, {true, true, true});
    EXPECT_EQ(plan.profiles, GameProfiles{});
    EXPECT_TRUE(plan.notes.empty());
}

// The first card on bus 7 wins, so {7, 12, 7} gives 0. Without bus 7 the answer is index 2, even
// for an empty list, so a caller must compare it with the number of cards before indexing.
TEST(GamePlanTest, AiCard) {
    EXPECT_EQ(ai_card_index({3, 12, 10}), 2u);
    EXPECT_EQ(ai_card_index({7, 12, 7}), 0u);
    EXPECT_EQ(ai_card_index({3, 12, 10, 7}), 3u);
    EXPECT_EQ(ai_card_index({}), 2u);
}

}  // namespace
}  // namespace tw
