// The tray's game detection: which listed programs run, which one started
// last, and when to switch.
#include <algorithm>

#include "spiele/game_switch.h"

namespace tw {
namespace {

// The key recorded for a process whose full path cannot be read.
std::string pseudo_key(const std::string& exe_name) {
    // Gives "?\spiel.exe", for example. A full Windows path starts with a drive letter or a
    // backslash, so this key cannot equal that of a readable process.
    return "?\\" + exe_name;
}

// A failed read leaves the last good list in force, so detection goes on while the file is broken.
// The same error is logged once, and again only after a different error or a successful read.
void reload_games(GameContext& context) {
    GameDetection& detection = context.state.detection;
    auto games = load_games();
    if (games) {
        detection.games = std::move(*games);
        detection.last_games_error.clear();
    } else if (games.error() != detection.last_games_error) {
        context.shell.log("Spiele: " + games.error());
        detection.last_games_error = games.error();
    }
}

std::set<std::string> recorded_keys(const GamesList& games, ProcessList& processes) {
    std::set<std::string> exe_names;
    for (const GameEntry& entry : games.entries) exe_names.insert(exe_name_of(entry.path));
    std::set<std::string> keys;
    for (const RunningProcess& process : processes.running(exe_names)) {
        // WindowsProcessList filters by these names already; the check drops extras that another
        // ProcessList may return.
        if (!exe_names.contains(process.exe_name)) continue;
        keys.insert(process.image_path ? game_key(*process.image_path) : pseudo_key(process.exe_name));
    }
    return keys;
}

// An unreadable path still finds the one entry with that executable name.
bool found_by_exe_name(GameContext& context, const std::string& exe_name, const std::set<std::string>& recorded) {
    if (!recorded.contains(pseudo_key(exe_name))) return false;
    const auto& entries = context.state.detection.games.entries;
    const auto same_exe = std::count_if(entries.begin(), entries.end(),
                                        [&](const GameEntry& entry) { return exe_name_of(entry.path) == exe_name; });
    // With two entries of the same executable name nothing tells which one runs, so neither is
    // reported.
    if (same_exe != 1) return false;
    // insert().second is true only for a name not yet in the set, which limits the message to one
    // per name instead of one per tick.
    if (context.state.detection.warned_exes.insert(exe_name).second) {
        context.shell.log("Spiele: Pfad von " + exe_name + " nicht lesbar (läuft erhöht?) – erkannt am exe-Namen");
    }
    return true;
}

std::vector<std::string> found_keys(GameContext& context, const std::set<std::string>& recorded) {
    std::vector<std::string> found;
    // Keys come out in list order. When two games are first seen in the same tick, the lower one
    // in the list lands last in running and is the one switched to.
    for (const GameEntry& entry : context.state.detection.games.entries) {
        const std::string key = game_key(entry.path);
        if (recorded.contains(key) || found_by_exe_name(context, exe_name_of(entry.path), recorded)) {
            found.push_back(key);
        }
    }
    return found;
}

struct RunningChanges {
    std::vector<std::string> started;
    std::vector<std::string> ended;
};

RunningChanges update_running(std::vector<RunningGame>& running, const std::vector<std::string>& found, double now_s) {
    RunningChanges changes;
    for (const std::string& key : found) {
        const auto known =
            std::find_if(running.begin(), running.end(), [&](const RunningGame& game) { return game.key == key; });
        if (known != running.end()) {
            known->last_seen_s = now_s;
        } else {
            running.push_back({key, now_s});
            changes.started.push_back(key);
        }
    }
    // A program counts as ended only after it was missing for the grace time.
    std::erase_if(running, [&](const RunningGame& game) {
        // Time counts from the last tick that saw the game. A restart within the grace time
        // therefore keeps the game's place in running and logs no new start.
        if (now_s - game.last_seen_s < kGameEndGraceS) return false;
        changes.ended.push_back(game.key);
        return true;
    });
    return changes;
}

// A game taken off the list is no longer found but stays in running for the grace time, so its key
// may have no entry; the caller supplies the text for that case.
std::string name_of_key(const GamesList& games, const std::string& key, const std::string& unknown) {
    const GameEntry* entry = find_entry(games, key);
    return entry ? entry->name : unknown;
}

void log_changes(GameContext& context, const RunningChanges& changes) {
    const GamesList& games = context.state.detection.games;
    for (const auto& key : changes.started) context.shell.log("Spiel " + name_of_key(games, key, key) + ": gestartet");
    for (const auto& key : changes.ended) context.shell.log("Spiel " + name_of_key(games, key, key) + ": beendet");
}

// The vector is in order of first detection, so its back is the newest start. With A and then B
// running, B is wanted; once B is removed, A is wanted again.
std::optional<std::string> last_started(const std::vector<RunningGame>& running) {
    if (running.empty()) return std::nullopt;
    return running.back().key;
}

// The active game's entry was edited (another profile, another card): apply it anew.
void reapply_when_changed(GameContext& context, const std::string& key) {
    const GameDetection& detection = context.state.detection;
    const GameEntry* entry = find_entry(detection.games, key);
    // Whole entries are compared, so a changed name counts too. When the entry is gone but the
    // game is still within its grace time, the two agree only if active_entry is empty as well.
    const bool same = entry ? detection.active_entry == *entry : !detection.active_entry;
    if (same) return;
    context.shell.log("Spiel " + (entry ? entry->name : std::string("?")) + ": Eintrag geändert – neu anwenden");
    switch_game(context, key);
}

}  // namespace

void games_tick(GameContext& context, ProcessList& processes, double now_s) {
    reload_games(context);
    GameDetection& detection = context.state.detection;
    if (!detection.games.automatic || detection.games.entries.empty()) {
        // Forgetting the running games makes those still open count as newly started once
        // detection is on again, so the switch then happens.
        detection.running.clear();
        if (context.state.active_game) switch_game(context, std::nullopt);
        return;
    }
    const auto found = found_keys(context, recorded_keys(detection.games, processes));
    // Copied before update_running changes the vector; read afterwards it would equal wanted and
    // no start or end would lead to a switch.
    const auto previous = last_started(detection.running);
    log_changes(context, update_running(detection.running, found, now_s));
    const auto wanted = last_started(detection.running);
    if (wanted != previous) return switch_game(context, wanted);
    if (wanted) reapply_when_changed(context, *wanted);
}

}  // namespace tw
