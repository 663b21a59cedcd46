/*
 * Feeds the tray's start, its clean end and driver events into the stored safety net and tells the
 * user about the locks that result. Each change is made inside an update_safety_net callback; new
 * locks are carried out of it in a local list and announced only afterwards, through log, balloon
 * and tooltip warning.
 */
#include "tray/tray_safety_net.h"

#include <algorithm>

#include "profil/assignment.h"
#include "sicherheitsnetz/safety_net_file.h"
#include "sicherheitsnetz/safety_net_texts.h"
#include "spiele/games_list.h"

namespace tw {
namespace {

// The card's number in today's list; 0 when it is not listed.
std::size_t number_of(const TrayState& state, const std::string& key) {
    for (std::size_t i = 0; i < state.cards.size(); ++i) {
        if (card_key(state.cards[i]) == key) return i + 1;
    }
    return 0;
}

}  // namespace

std::string lock_warning(std::size_t number) {
    return "GPU " + std::to_string(number) + ": Profil gesperrt nach Absturz";
}

void announce_locks(TrayState& state, TrayShell& shell, const std::vector<NewLock>& locks) {
    for (const NewLock& lock : locks) {
        const std::size_t number = number_of(state, lock.card_key);
        shell.log(lock_log_line(static_cast<int>(number), lock.content));
        shell.balloon(
            "Taktwerk – Profil gesperrt",
            "GPU " + std::to_string(number) + " – " + lock.content.profile_file + ": " + lock_reason(lock.content),
            BalloonIcon::Error);
        // The state holds a single warning: when GPU 1 and GPU 2 are locked together, both get a
        // log line and a balloon, but the tooltip keeps GPU 2.
        state.warning = lock_warning(number);
    }
    if (!locks.empty()) shell.refresh_icon();
}

std::optional<std::string> foreground_game(const TrayState& state, TrayShell& shell) {
    const auto program = shell.foreground_program();
    if (!program) return std::nullopt;
    // The list is searched by game_key, so the program's path has to go through it first. A
    // program that is not listed gives no game.
    const GameEntry* entry = find_entry(state.games.detection.games, game_key(*program));
    return entry ? std::optional(entry->name) : std::nullopt;
}

void note_tray_driver_event(TrayState& state, TrayShell& shell) {
    shell.log("Tray: Treiber-Ereignis");
    const NetTime now = shell.now();
    const SettingsStore settings = load_settings();
    std::vector<RestartCard> cards;
    for (std::size_t i = 0; i < state.cards.size(); ++i) {
        // Cards without a profile in charge are left out, yet the others keep their place in the
        // full list: if only the second card has one, it is recorded as number 2.
        if (const auto profile = profile_in_charge(state, state.cards[i], i + 1, settings)) {
            cards.push_back({card_key(state.cards[i]), static_cast<int>(i + 1), *profile, false, std::nullopt});
        }
    }
    const auto game = foreground_game(state, shell);
    std::vector<NewLock> locks;
    (void)update_safety_net([&](SafetyNet& net) {
        // Settled first, and with the same `now`, so that the event is weighed against probations
        // as they stand at this instant.
        settle_probations(net, now.unix_s, probation_minutes(settings));
        locks = note_driver_event(net, now, cards, game);
        // Relies on note_driver_event having left this restart as the last record; back() needs a
        // non-empty list. The wall-clock time identifies the record, the monotonic time is there
        // to measure from.
        state.pending_restart = PendingRestart{net.restarts.back().unix_s, now.monotonic_s};
        return true;
    });
    announce_locks(state, shell, locks);
}

void start_safety_net(TrayState& state, TrayShell& shell, std::int64_t system_start_unix_s) {
    std::vector<NewLock> locks;
    (void)update_safety_net([&](SafetyNet& net) {
        locks = note_tray_start(net, shell.now().unix_s, system_start_unix_s);
        return true;
    });
    announce_locks(state, shell, locks);
}

void end_safety_net() {
    (void)update_safety_net([](SafetyNet& net) {
        note_tray_end(net);
        return true;
    });
}

}  // namespace tw
