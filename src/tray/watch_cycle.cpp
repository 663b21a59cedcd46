/*
 * Runs one supervision cycle over the graphics cards, reloading profiles and reporting the outcome
 * through the tray. A cycle reconnects the driver if asked or needed, refreshes the card list in
 * the shared tray state, then hands over to a pass that compares and, where required, writes each
 * card. Counts, warning and announcement are collected in the pass and reach the state only when
 * it completes. An empty or failed listing, or a failed comparison, restarts the cycle with a
 * reconnect; this happens at most once, because a reinitialised cycle no longer asks for it.
 */
#include "tray/watch_cycle.h"

#include "base/settings_store.h"
#include "base/text.h"
#include "profil/assignment.h"
#include "tray/monitoring_tick.h"

namespace tw {
namespace {

std::string gpu(std::size_t number) {
    return "GPU " + std::to_string(number);
}

// One pass over the cards; false when the pass must start again with a
// fresh driver connection.
class Pass {
public:
    Pass(TrayState& state, TrayDriver& driver, TrayShell& shell, const WatchCycle& cycle, bool reinitialised)
        : state_(state), driver_(driver), shell_(shell), cycle_(cycle), reinitialised_(reinitialised) {}

    bool run() {
        const SettingsStore settings = load_settings();
        for (std::size_t i = 0; i < state_.cards.size(); ++i) {
            if (!check_card(state_.cards[i], i + 1, settings)) return false;
        }
        announce();
        state_.profiles_active = active_;
        state_.profiles_assigned = assigned_;
        state_.warning = warning_;
        shell_.refresh_icon();
        shell_.trim_working_set();
        return true;
    }

private:
    std::optional<std::string> profile_for(const GpuCard& card, std::size_t number, const SettingsStore& settings) {
        // A game profile takes precedence over the card's assigned one. Card numbers start at 1
        // while the slots start at 0, so card 1 reads slot 0; cards beyond kGameSlots have no slot
        // and go straight to the assignment.
        if (number <= kGameSlots && state_.games.profiles[number - 1]) return state_.games.profiles[number - 1];
        return profile_of_card(card, state_.cards, settings);
    }

    bool check_card(const GpuCard& card, std::size_t number, const SettingsStore& settings) {
        const auto profile = profile_for(card, number, settings);
        if (!profile) return true;
        ++assigned_;
        const auto comparison = driver_.compare(card, *profile);
        if (!comparison) {
            // On an old connection the failure may be the connection's fault, so the pass is
            // abandoned. After a reconnect it becomes a warning and the remaining cards are still
            // checked.
            if (!reinitialised_) return false;
            warning_ = gpu(number) + ": " + comparison.error();
            return true;
        }
        if (!comparison->errors.empty()) {
            warning_ = gpu(number) + ": " + comparison->errors.front();
            shell_.log("Tray: " + card_label(card, static_cast<int>(number)) + " nicht ladbar – " +
                       join(comparison->errors, "; "));
            return true;
        }
        const bool at_factory = driver_.factory_state(card) == FactoryState::AtFactory;
        // Differing values alone do not trigger a write: the comparison is weighed against what
        // was remembered after the last load, otherwise a value the driver rounds would be
        // rewritten every cycle.
        if (cycle_.forced || at_factory || state_.written.values_not_in_force(card, *comparison) > 0) {
            reload(card, number, *profile);
        } else {
            in_force(number);
        }
        return true;
    }

    void reload(const GpuCard& card, std::size_t number, const std::string& profile) {
        const ApplyReport report = driver_.apply(card, profile);
        bool ok = report.ok;
        std::string text = "FEHLER – " + report.text;
        std::string detail = report.text;
        if (report.ok) {
            // The card as read back now is what the driver made of this write,
            // so its values are in force (rounded ones too) until they change.
            const auto again = driver_.compare(card, profile);
            state_.written.remember(card, again);
            // Success needs more than an accepted write: the card must be readable again, without
            // errors, and must have left the factory state.
            ok = again && again->errors.empty() && driver_.factory_state(card) != FactoryState::AtFactory;
            text = ok ? report.text : report.text + " (Werte danach noch abweichend)";
            detail = "Werte weichen ab";
        }
        shell_.log("Tray (" + cycle_.reason + "): " + card_label(card, static_cast<int>(number)) + " – " + text);
        if (ok) {
            in_force(number);
        } else {
            state_.written.forget(card);
            results_.push_back(gpu(number) + ": Fehler – " + detail);
            warning_ = gpu(number) + ": Profil lässt sich nicht laden";
        }
        // Set after failures too, so that a failed reload is also announced.
        reloaded_ = true;
    }

    void in_force(std::size_t number) {
        results_.push_back(gpu(number));
        ++active_;
    }

    void announce() {
        // Cycles that reload nothing stay silent, except for the first completed pass, which
        // announces profiles already in force.
        if (!results_.empty() && (reloaded_ || !state_.profiles_announced)) {
            const std::string text = "Profile geladen: " + join(results_, " · ");
            shell_.log("Tray: Meldung – " + text);
            shell_.balloon("Taktwerk", text, false);
        }
        state_.profiles_announced = true;
    }

    TrayState& state_;
    TrayDriver& driver_;
    TrayShell& shell_;
    const WatchCycle& cycle_;
    const bool reinitialised_;
    unsigned assigned_ = 0;
    unsigned active_ = 0;
    std::vector<std::string> results_;
    std::optional<std::string> warning_;
    bool reloaded_ = false;
};

// Opens the driver anew; false (with the tray told) when it is unreachable.
bool reconnect(TrayState& state, TrayDriver& driver, TrayShell& shell, const WatchCycle& cycle) {
    driver.disconnect();
    auto cards = driver.reconnect();
    if (!cards) {
        state.warning = "Treiber nicht erreichbar";
        state.profiles_active = 0;
        // Retries repeat while the driver is away, so an unchanged error is logged once. Success
        // clears the stored text, and a later outage with the same error is logged again.
        if (cards.error() != state.last_driver_error) {
            shell.log("Tray (" + cycle.reason + "): " + cards.error());
            state.last_driver_error = cards.error();
        }
        shell.refresh_icon();
        shell.start_delayed_cycle(kDriverRetryDelayMs);
        return false;
    }
    state.last_driver_error.clear();
    state.cards = std::move(*cards);
    state.written.keep_listed(state.cards);
    return true;
}

}  // namespace

void watch_cycle(TrayState& state, TrayDriver& driver, TrayShell& shell, const WatchCycle& cycle) {
    if (!cycle.forced && !state.monitoring) {
        shell.refresh_icon();
        return;
    }
    const bool reinitialised = cycle.reinit || !driver.connected();
    if (reinitialised && !reconnect(state, driver, shell, cycle)) return;

    const auto listed = driver.list_cards();
    if (!listed || listed->empty()) {
        if (!reinitialised) return watch_cycle(state, driver, shell, {cycle.reason, true, cycle.forced});
    } else {
        if (listed->size() != state.cards.size()) {
            shell.log("Tray: Kartenzahl " + std::to_string(state.cards.size()) + " → " +
                      std::to_string(listed->size()));
        }
        state.cards = *listed;
        state.written.keep_listed(state.cards);
        // The monitoring state is tied to the number of cards, so it is rebuilt when missing or
        // when that number differs, for example 2 before and 1 now.
        if (!state.monitor || state.monitor->card_count != state.cards.size()) build_monitoring_state(state, shell);
    }
    if (!Pass(state, driver, shell, cycle, reinitialised).run()) {
        watch_cycle(state, driver, shell, {cycle.reason, true, cycle.forced});
    }
}

}  // namespace tw
