#include "tray/watch_cycle.h"

#include <algorithm>

#include "base/settings_store.h"
#include "base/text.h"
#include "profil/assignment.h"
#include "sicherheitsnetz/safety_net_file.h"
#include "tray/monitoring_tick.h"
#include "tray/tray_safety_net.h"

namespace tw {
namespace {

constexpr unsigned kQuickRetries = 3;
constexpr double kSlowRetryS = 600;
constexpr std::size_t kUndoneLoadsToGiveUp = 3;
constexpr double kTugOfWarWindowS = 600;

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
        bool complete = true;
        (void)update_safety_net([&](SafetyNet& net) {
            net_ = &net;
            changed_ = settle_probations(net, now_.unix_s, probation_minutes(settings));
            for (std::size_t i = 0; i < state_.cards.size() && complete; ++i) {
                complete = check_card(state_.cards[i], i + 1, settings);
            }
            net_ = nullptr;
            return changed_;
        });
        if (!complete) return false;
        // A restart is timed by the pass that answers it, not by a later load.
        state_.pending_restart.reset();
        announce_locks(state_, shell_, locks_);
        announce();
        state_.profiles_active = active_;
        state_.profiles_assigned = assigned_;
        state_.warning = warning_;
        shell_.refresh_icon();
        shell_.trim_working_set();
        return true;
    }

private:
    bool check_card(const GpuCard& card, std::size_t number, const SettingsStore& settings) {
        const auto profile = profile_in_charge(state_, card, number, settings);
        if (!profile) return true;
        ++assigned_;
        const auto comparison = driver_.compare(card, *profile);
        if (!comparison) {
            if (!reinitialised_) return false;
            warning_ = gpu(number) + ": " + comparison.error();
            return true;
        }
        CardWatch& watch = state_.watch[card_key(card)];
        if (!comparison->errors.empty()) {
            warning_ = gpu(number) + ": " + comparison->errors.front();
            const std::string line = "Tray: " + card_label(card, static_cast<int>(number)) + " nicht ladbar – " +
                                     join(comparison->errors, "; ");
            say_problem(watch, line, line);
            return true;
        }
        if (cycle_.forced) watch.foreign.reset();  // "Jetzt neu laden": the user wants it back now
        const bool at_factory = at_factory_values(card, *comparison);
        // Back at factory values after a write of ours took: the driver restarted.
        if (at_factory && state_.written.remembers(card)) note_restart(card, number, *profile);
        const std::vector<std::string> foreign = state_.written.changes_since_write(card, *comparison);
        const bool off_profile = at_factory || state_.written.values_not_in_force(card, *comparison) > 0;
        if (held_back(*net_, card, *profile) != nullptr) {
            hold_back(card, number, off_profile);
        } else if (!foreign.empty() && !at_factory) {
            if (keep_up_with(watch, number, join(foreign, ", "))) reload(card, number, *profile, watch);
        } else if (cycle_.forced || off_profile) {
            if (!at_factory) watch.foreign.reset();
            if (cycle_.forced || retry_due(watch)) {
                reload(card, number, *profile, watch);
            } else {
                warning_ = gpu(number) + ": Profil lässt sich nicht laden";
            }
        } else {
            card_fine(watch);
            in_force(number);
        }
        return true;
    }

    // The older driver interface cannot say; then every value the profile
    // sets standing at the card's standard value is the same sign.
    bool at_factory_values(const GpuCard& card, const ProfileComparison& comparison) {
        const FactoryState state = driver_.factory_state(card);
        if (state != FactoryState::Unknown) return state == FactoryState::AtFactory;
        bool any = false;
        for (const ComparisonRow& row : comparison.rows) {
            if (!row.settable || !row.limits_known || !row.current_known) continue;
            if (row.current != row.default_value) return false;
            any = true;
        }
        return any;
    }

    // A problem line once per distinct text (`what`, without the pass's
    // name), again when it changes or after the card was fine in between.
    void say_problem(CardWatch& watch, const std::string& what, const std::string& line) {
        if (watch.problem == what) return;
        shell_.log(line);
        watch.problem = what;
    }

    void card_fine(CardWatch& watch) {
        watch.problem.reset();
        watch.failed_loads = 0;
    }

    // After three failed loads in a row, one try every 10 minutes.
    bool retry_due(const CardWatch& watch) const {
        return watch.failed_loads < kQuickRetries || now_.monotonic_s - watch.last_attempt_s >= kSlowRetryS;
    }

    // Another program changed the card since our last write. True when
    // Taktwerk loads it back; false once the same change undid three loads
    // within 10 minutes, until the programs it named have ended.
    bool keep_up_with(CardWatch& watch, std::size_t number, const std::string& change) {
        const std::string head = "Tray: " + gpu(number) + " ";
        if (watch.foreign && !watch.foreign->given_up) {
            // A change that came back after 10 quiet minutes is news again.
            std::erase_if(watch.foreign->undone_s, [&](double at) { return now_.monotonic_s - at > kTugOfWarWindowS; });
            if (watch.foreign->undone_s.empty()) watch.foreign.reset();
        }
        if (!watch.foreign || watch.foreign->change != change) {
            watch.foreign = ForeignChange{change, shell_.programs_with_driver_access(), {}, false};
            const auto& programs = watch.foreign->programs;
            const std::string writers = programs.empty() ? "kein anderes Programm mit Treiberzugriff gefunden"
                                                         : "Programme mit Treiberzugriff: " + join(programs, ", ");
            shell_.log(head + "von außen geändert (" + change + ") – " + writers);
            shell_.balloon("Taktwerk", gpu(number) + " von außen geändert (" + change + ") – " + writers,
                           BalloonIcon::Info);
        }
        ForeignChange& foreign = *watch.foreign;
        if (foreign.given_up) {
            if (!foreign.programs.empty() && !shell_.any_running(foreign.programs)) {
                shell_.log(head + "wieder überwacht – " + join(foreign.programs, ", ") + " beendet");
                watch.foreign.reset();
                return true;
            }
            warning_ = tug_of_war_warning(number, foreign);
            return false;
        }
        foreign.undone_s.push_back(now_.monotonic_s);
        if (foreign.undone_s.size() < kUndoneLoadsToGiveUp) return true;
        foreign.given_up = true;
        const std::string who =
            foreign.programs.empty() ? std::string("Ein anderes Programm") : join(foreign.programs, ", ");
        const std::string until =
            foreign.programs.empty() ? "bis „Jetzt neu laden“" : "bis " + join(foreign.programs, ", ") + " beendet ist";
        const std::string text = who + " stellt " + gpu(number) + " immer wieder um (" + change +
                                 ") – Taktwerk lädt das Profil nicht mehr neu, " + until;
        shell_.log("Tray: " + text);
        shell_.balloon("Taktwerk – " + gpu(number), text, BalloonIcon::Warning);
        warning_ = tug_of_war_warning(number, foreign);
        return false;
    }

    static std::string tug_of_war_warning(std::size_t number, const ForeignChange& foreign) {
        const std::string name = foreign.programs.empty() ? std::string("unbekannt") : foreign.programs.front();
        return gpu(number) + ": anderes Programm stellt die Karte um (" + name + ")";
    }

    void note_restart(const GpuCard& card, std::size_t number, const std::string& profile) {
        const std::string key = card_key(card);
        if (auto lock = note_factory_values(*net_, now_, {key, static_cast<int>(number), profile, false, std::nullopt},
                                            foreground_game(state_, shell_))) {
            locks_.push_back(std::move(*lock));
        }
        const std::int64_t restart = net_->restarts.back().unix_s;
        if (!state_.pending_restart || state_.pending_restart->unix_s != restart) {
            state_.pending_restart = PendingRestart{restart, now_.monotonic_s};
        }
        state_.written.forget(card);
        changed_ = true;
    }

    // The card keeps what it holds: its profile when a user loaded it by hand.
    void hold_back(const GpuCard& card, std::size_t number, bool off_profile) {
        if (!off_profile) return in_force(number);
        state_.written.forget(card);
        results_.push_back(gpu(number) + ": nach Treiber-Abstürzen nicht geladen");
        warning_ = lock_warning(number);
    }

    void reload(const GpuCard& card, std::size_t number, const std::string& profile, CardWatch& watch) {
        const ApplyReport report = driver_.apply(card, profile);
        bool ok = report.ok;
        std::string text = "FEHLER – " + report.text;
        std::string detail = report.text;
        bool changed_right_after = false;
        if (report.ok) {
            // The card as read back now is what the driver made of this write,
            // so its values are in force (rounded ones too) until they change.
            // The driver answers the same write alike: a read-back off its last
            // answer is another program changing the card right after ours.
            const auto again = driver_.compare(card, profile);
            const std::vector<std::string> changed =
                again ? state_.written.changes_since_write(card, *again) : std::vector<std::string>{};
            changed_right_after = !changed.empty();
            if (!changed_right_after) state_.written.remember(card, again);
            ok = !changed_right_after && again && again->errors.empty() &&
                 driver_.factory_state(card) != FactoryState::AtFactory;
            text = changed_right_after
                       ? report.text + " – gleich danach wieder umgestellt (" + join(changed, ", ") + ")"
                   : ok ? report.text
                        : report.text + " (Werte danach noch abweichend)";
            detail = "Werte weichen ab";
            if (open_probation(*net_, card, profile, again, now_)) changed_ = true;
            if (ok) text += restart_reload_time(card);
        }
        const std::string what = card_label(card, static_cast<int>(number)) + " – " + text;
        watch.last_attempt_s = now_.monotonic_s;
        if (ok) {
            shell_.log("Tray (" + cycle_.reason + "): " + what);
            watch.problem.reset();
            watch.failed_loads = 0;
            loaded_ = true;
            in_force(number);
        } else {
            say_problem(watch, what, "Tray (" + cycle_.reason + "): " + what);
            ++watch.failed_loads;
            // Still the same profile's write: the next pass knows the change.
            if (!changed_right_after) state_.written.forget(card);
            results_.push_back(gpu(number) + ": Fehler – " + detail);
            warning_ = gpu(number) + ": Profil lässt sich nicht laden";
        }
        reloaded_ = true;
    }

    // " – nach 3,1 s neu geladen" when this reload answers a driver restart.
    std::string restart_reload_time(const GpuCard& card) {
        if (!state_.pending_restart) return {};
        const double seconds = std::max(0.0, shell_.now().monotonic_s - state_.pending_restart->monotonic_s);
        if (!note_reload(*net_, state_.pending_restart->unix_s, card_key(card), seconds)) return {};
        changed_ = true;
        return " – nach " + format_decimal_comma(seconds, 1) + " s neu geladen";
    }

    void in_force(std::size_t number) {
        results_.push_back(gpu(number));
        ++active_;
    }

    // A failed load that fails alike again is no news.
    void announce() {
        const std::string text = "Profile geladen: " + join(results_, " · ");
        const bool news = loaded_ || !state_.profiles_announced || text != state_.last_announcement;
        if (!results_.empty() && (reloaded_ || !state_.profiles_announced) && news) {
            shell_.log("Tray: Meldung – " + text);
            shell_.balloon("Taktwerk", text, BalloonIcon::Info);
            state_.last_announcement = text;
        }
        state_.profiles_announced = true;
    }

    TrayState& state_;
    TrayDriver& driver_;
    TrayShell& shell_;
    const WatchCycle& cycle_;
    const bool reinitialised_;
    const NetTime now_ = shell_.now();
    SafetyNet* net_ = nullptr;  // lent for the pass
    bool changed_ = false;
    std::vector<NewLock> locks_;
    unsigned assigned_ = 0;
    unsigned active_ = 0;
    std::vector<std::string> results_;
    std::optional<std::string> warning_;
    bool reloaded_ = false;
    bool loaded_ = false;  // a load took in this pass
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
