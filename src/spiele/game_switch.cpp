/*
 * Moves the cards from one set of game profiles to the next and publishes the result. switch_game
 * resolves the key to an entry, collects each card's base profile, lets game_plan choose the
 * targets and hands them to CardSwitch. CardSwitch edits the plan wherever a card did not move,
 * and the edited plan becomes state.profiles, the starting point of the next switch. Log lines are
 * gathered on the way and written once the state is stored.
 */
#include "spiele/game_switch.h"

#include "base/settings_store.h"
#include "profil/assignment.h"
#include "spiele/active_game.h"
#include "spiele/game_plan.h"

namespace tw {
namespace {

std::string card_text(std::size_t index, const GpuCard& card) {
    return "GPU " + std::to_string(index + 1) + " (Bus " + std::to_string(card.bus) + ")";
}

// Step through cards 1-3 and load what the plan says; a card whose load
// fails keeps counting as being on its previous profile.
class CardSwitch {
public:
    // `base` is held by reference and must outlive the object; it needs one element per card,
    // since switch_card indexes it by card position.
    CardSwitch(GameContext& context, const std::string& label, const std::vector<std::optional<std::string>>& base)
        : context_(context), prefix_("Spiel " + label + ": "), base_(base) {}

    void run(const GameProfiles& old, GameProfiles& plan, std::vector<std::string>& lines) {
        const auto& cards = context_.cards;
        for (std::size_t i = 0; i < kGameSlots && i < cards.size(); ++i) {
            // No game profile before or after means the card stays on its base profile, so it is
            // neither touched nor logged.
            if (!old[i] && !plan[i]) continue;
            lines.push_back(switch_card(i, cards[i], old[i], plan[i]));
        }
    }

private:
    std::string switch_card(std::size_t i, const GpuCard& card, const std::optional<std::string>& old,
                            std::optional<std::string>& planned) {
        const std::string head = prefix_ + card_text(i, card) + " – ";
        // No planned profile means back to base: with old "a", nothing planned and base "b", the
        // target is "b" and the current profile "a", so "b" is loaded.
        const auto target = planned ? planned : base_[i];
        if (!target) return head + "kein Grundprofil zum Zurücksetzen";
        const auto current = old ? old : base_[i];
        // `current` comes from the bookkeeping, not from the card, so two games sharing a profile
        // cause no write.
        if (current == target) return head + *target + " gilt schon, nichts geschrieben";
        // A held-back profile is never applied; putting `old` into the plan keeps the next switch
        // comparing against what the card really has.
        if (const auto held = context_.guard.held_back(card, *target)) {
            planned = old;
            return head + *held;
        }
        const ApplyReport report = context_.driver.apply(card, *target);
        if (report.ok) {
            const auto read_back = context_.driver.compare(card, *target);
            context_.written.remember(card, read_back);
            (void)context_.guard.loaded(card, *target, read_back);  // its probation; no note in the log
        } else {
            context_.written.forget(card);
            planned = old;
        }
        return head + *target + " – " + (report.ok ? "OK – " : "FEHLER – ") + report.text;
    }

    GameContext& context_;
    const std::string prefix_;
    const std::vector<std::optional<std::string>>& base_;
};

}  // namespace

void switch_game(GameContext& context, const std::optional<std::string>& key) {
    GameState& state = context.state;
    const GameProfiles old = state.profiles;
    // `entry` points into state.detection.games, so that list must stay unchanged until the last
    // use below. An unknown key gives null and acts like no key: back to the base profiles.
    const GameEntry* entry = key ? find_entry(state.detection.games, *key) : nullptr;
    state.active_game = entry ? std::optional(entry->name) : std::nullopt;
    state.detection.active_entry = entry ? std::optional(*entry) : std::nullopt;
    const std::string label = entry ? entry->name : "Grundprofil";

    const SettingsStore settings = load_settings();
    std::vector<std::int32_t> buses;
    std::vector<bool> has_base;
    std::vector<std::optional<std::string>> base;
    for (const GpuCard& card : context.cards) {
        base.push_back(profile_of_card(card, context.cards, settings));
        buses.push_back(card.bus);
        has_base.push_back(base.back().has_value());
    }
    GamePlan plan = game_plan(entry, buses, has_base);
    std::vector<std::string> lines;
    for (const std::string& note : plan.notes) lines.push_back("Spiel " + label + ": " + note);
    if (!context.driver.connected()) {
        // Nothing is loaded here, yet the plan is still stored below as the wanted state.
        lines.push_back("Spiel " + label + ": Treiber nicht erreichbar – folgt beim nächsten Takt");
    } else {
        CardSwitch(context, label, base).run(old, plan.profiles, lines);
        // Without a game every card follows its assignment; a card whose
        // switch back failed gets its base profile from the next cycle.
        if (!entry) plan.profiles = {};
    }
    state.profiles = plan.profiles;
    for (const std::string& line : lines) context.shell.log(line);
    write_active_game(entry, context.process_id);
    context.shell.refresh_icon();
}

}  // namespace tw
