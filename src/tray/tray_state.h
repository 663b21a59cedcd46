#pragma once
// The background process's state record and what it needs from the outside
// world. Every decision of the tray is core code over these interfaces, so
// tests drive it through hours of simulated time without a window.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adl/adlx_tuning.h"
#include "adl/gpu_cards.h"
#include "profil/compare_apply.h"
#include "spiele/games_list.h"

namespace tw {

inline constexpr std::size_t kGameCardSlots = 3;
using GameProfiles = std::array<std::optional<std::string>, kGameCardSlots>;

// The driver as the tray sees it: one connection at a time, replaced by a
// new one after a driver restart and never closed.
class TrayDriver {
public:
    virtual ~TrayDriver() = default;
    // Opens the driver libraries anew and lists the cards.
    virtual Result<std::vector<GpuCard>> reconnect() = 0;
    virtual void disconnect() = 0;
    virtual bool connected() const = 0;
    virtual Result<std::vector<GpuCard>> list_cards() = 0;
    virtual Result<ProfileComparison> compare(const GpuCard& card, const std::string& profile_file) = 0;
    virtual ApplyReport apply(const GpuCard& card, const std::string& profile_file) = 0;
    // Only the newer driver interface can tell; otherwise unknown.
    virtual FactoryState factory_state(const GpuCard& card) = 0;
};

// What the tray shows and writes: log lines, balloons, its icon, timers.
class TrayShell {
public:
    virtual ~TrayShell() = default;
    virtual void log(std::string_view line) = 0;
    virtual void balloon(std::string_view title, std::string_view text, bool warning) = 0;
    virtual void refresh_icon() = 0;
    // Timer 2: one delayed watch cycle with re-initialisation.
    virtual void start_delayed_cycle(unsigned delay_ms) = 0;
    virtual void trim_working_set() = 0;
};

struct TrayState {
    bool monitoring = true;
    std::vector<GpuCard> cards;
    std::string last_driver_error;
    std::optional<std::string> warning;
    unsigned profiles_active = 0;
    unsigned profiles_assigned = 0;
    // Set once the first watch cycle has ended; until then every cycle announces.
    bool profiles_announced = false;

    // While a listed game runs: its profiles for the cards at positions 1-3.
    GameProfiles game_profiles;
    std::optional<std::string> active_game;
    // Games list, running programs and the entry last switched to.
    GameDetection game_detection;

    std::optional<int> traffic_light;    // 0 green, 1 yellow, 2 red
    std::optional<int> verdict_level;    // of the monitoring tick
};

// "Taktwerk – {A}{B}{C} · {D}", cut to what the notification area shows.
std::string tray_tooltip(const TrayState& state);

}  // namespace tw
