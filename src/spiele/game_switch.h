#pragma once
// Automatic switching in the tray: every 2 s the games list is re-read, the
// running programs are matched against it, and the cards at positions 1-3
// follow the program that started last.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "adl/gpu_cards.h"
#include "profil/compare_apply.h"
#include "profil/profile_guard.h"
#include "profil/written_profiles.h"
#include "spiele/games_list.h"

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

// What game switching keeps in its host process.
struct GameState {
    // While a listed game runs: its profiles for the cards at positions 1-3.
    GameProfiles profiles;
    std::optional<std::string> active_game;
    // Games list, running programs and the entry last switched to.
    GameDetection detection;
};

// The driver as game switching needs it: loading a profile onto a card and
// reading back what it made of it.
class GameDriver {
public:
    virtual ~GameDriver() = default;
    virtual bool connected() const = 0;
    virtual Result<ProfileComparison> compare(const GpuCard& card, const std::string& profile_file) = 0;
    virtual ApplyReport apply(const GpuCard& card, const std::string& profile_file) = 0;
};

// Where game switching reports.
class GameShell {
public:
    virtual ~GameShell() = default;
    virtual void log(std::string_view line) = 0;
    virtual void refresh_icon() = 0;
};

// What game switching works with, lent by its host for one call.
struct GameContext {
    GameState& state;
    const std::vector<GpuCard>& cards;
    WrittenProfiles& written;
    GameDriver& driver;
    ProfileGuard& guard;
    GameShell& shell;
    std::uint32_t process_id;  // written to "spiel-aktiv.txt" for the window to check
};

inline constexpr double kGameEndGraceS = 5.0;

// Loads the profiles of the entry with this key onto the cards (none: the
// base profiles), logs what happened and publishes the active game.
void switch_game(GameContext& context, const std::optional<std::string>& key);

// Timer 6 of the tray, every 2 s; `now_s` counts from tray start.
void games_tick(GameContext& context, ProcessList& processes, double now_s);

}  // namespace tw
