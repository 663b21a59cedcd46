#pragma once
// The games list: programs with their own profiles for up to three GPUs,
// kept in "spiele.json" (edited by the window, re-read by the tray).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/lifetime.h"
#include "base/result.h"

namespace tw {

inline constexpr std::size_t kGameSlots = 3;  // "GPU-1" … "GPU-3"
// A profile file per card position 1-3.
using GameProfiles = std::array<std::optional<std::string>, kGameSlots>;

struct GameEntry {
    std::string name;
    std::string path;                                         // as the user chose it, case kept
    GameProfiles gpu;                                         // profile file per slot
    std::array<std::optional<std::int32_t>, kGameSlots> bus;  // none: the card at that position
    bool schutz_bestaetigt = false;                           // may load on the AI card

    bool operator==(const GameEntry&) const = default;
};

struct GamesList {
    std::vector<GameEntry> entries;
    bool automatic = true;  // "automatisch"

    bool operator==(const GamesList&) const = default;
};

// One program that was seen running, by key (the lower-case full path).
struct RunningGame {
    std::string key;
    double last_seen_s = 0;  // seconds since tray start
};

// What the tray keeps between two ticks of game detection.
struct GameDetection {
    GamesList games;                        // last read successfully
    std::string last_games_error;           // last read error logged; empty after success
    std::vector<RunningGame> running;       // in order of first detection
    std::set<std::string> warned_exes;      // exe names reported as unreadable
    std::optional<GameEntry> active_entry;  // what was last switched to
};

// The key of a path: the full path lower-cased.
std::string game_key(std::string_view path);
// Lower-case file name of the path ("spiel.exe").
std::string exe_name_of(std::string_view path);
// The file name without its extension: the name of an entry that has none.
std::string name_from_path(std::string_view path);

// Lenient: anything unusable becomes its default (see the reading rules in
// the file format); only invalid JSON is an error.
Result<GamesList> parse_games(std::string_view json_text);
// Two-space indentation, keys in ascending byte order.
std::string serialize_games(const GamesList& games);

// A missing file is an empty list with auto-switch on.
Result<GamesList> load_games();
// Written to "spiele.json.neu" first, so "spiele.json" is never half-written.
Status save_games(const GamesList& games);

// The entry whose lower-cased path is `key`; null when none is.
const GameEntry* find_entry(const GamesList& games TW_LIFETIMEBOUND, std::string_view key);

// Refuses an entry without a path and one whose path is already listed.
Status add_entry(GamesList& games, GameEntry entry);

// "GPU-{n} (Bus {bus}) läuft KI – …" for the card at 0-based `position`.
std::string ai_text(std::size_t position, std::optional<std::int32_t> bus);

}  // namespace tw
