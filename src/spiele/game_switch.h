#pragma once
// Automatic switching in the tray: every 2 s the games list is re-read, the
// running programs are matched against it, and the cards at positions 1-3
// follow the program that started last.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tray/tray_state.h"

namespace tw {

// One running process whose executable name was asked for.
struct RunningProcess {
    std::string exe_name;                   // lower case, "spiel.exe"
    std::optional<std::string> image_path;  // none when it cannot be read (elevated process)
};

class ProcessList {
public:
    virtual ~ProcessList() = default;
    // Only processes with one of the given lower-case executable names; an
    // empty list when the snapshot fails.
    virtual std::vector<RunningProcess> running(const std::set<std::string>& exe_names) = 0;
};

// What game switching works with in the tray process.
struct GameTray {
    TrayState& state;
    TrayDriver& driver;
    TrayShell& shell;
    std::uint32_t process_id;  // written to "spiel-aktiv.txt" for the window to check
};

inline constexpr double kGameEndGraceS = 5.0;

// Loads the profiles of the entry with this key onto the cards (none: the
// base profiles), logs what happened and publishes the active game.
void switch_game(GameTray& tray, const std::optional<std::string>& key);

// Timer 6 of the tray, every 2 s; `now_s` counts from tray start.
void games_tick(GameTray& tray, ProcessList& processes, double now_s);

}  // namespace tw
