#pragma once
// The background process's state record and what it needs from the outside
// world. Every decision of the tray is core code over these interfaces, so
// tests drive it through hours of simulated time without a window.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adl/adlx_tuning.h"
#include "adl/gpu_cards.h"
#include "base/settings_store.h"
#include "profil/compare_apply.h"
#include "sicherheitsnetz/safety_net.h"
#include "spiele/game_switch.h"
#include "strom/electricity.h"
#include "tray/monitoring_state.h"
#include "ueberwachung/temperature_alarm.h"
#include "verlauf/history_values.h"

namespace tw {

// The driver as the tray sees it: one connection at a time, replaced by a
// new one after a driver restart and never closed.
class TrayDriver : public GameDriver {
public:
    // Opens the driver libraries anew and lists the cards.
    virtual Result<std::vector<GpuCard>> reconnect() = 0;
    virtual void disconnect() = 0;
    virtual Result<std::vector<GpuCard>> list_cards() = 0;
    // Only the newer driver interface can tell; otherwise unknown.
    virtual FactoryState factory_state(const GpuCard& card) = 0;
};

enum class BalloonIcon { Info, Warning, Error };

// What the tray shows and writes: log lines, balloons, its icon, timers;
// and the machine it measures.
class TrayShell : public GameShell {
public:
    virtual void balloon(std::string_view title, std::string_view text, BalloonIcon icon) = 0;
    // Timer 2: one delayed watch cycle with re-initialisation.
    virtual void start_delayed_cycle(unsigned delay_ms) = 0;
    virtual void trim_working_set() = 0;
    // A new sampler for this card list and the process's SMART result.
    virtual MonitoringSources monitoring_sources(const std::vector<GpuCard>&) { return {}; }
    virtual NetTime now() = 0;
    // The executable of the window in front, when it can be read.
    virtual std::optional<std::string> foreground_program() { return std::nullopt; }
    // File names of the user's other programs with the AMD driver libraries
    // loaded. Costly: only when another program changed a card.
    virtual std::vector<std::string> programs_with_driver_access() { return {}; }
    // Whether a program with one of these file names still runs (cheap).
    virtual bool any_running(const std::vector<std::string>& /*file_names*/) { return false; }
};

// Another program keeps changing a card back: what it changed, who may have.
struct ForeignChange {
    std::string change;  // "GPU-Takt max 2605→2700, …"
    std::vector<std::string> programs;
    std::vector<double> undone_s;  // when it undid a load of ours, within the last 10 min
    bool given_up = false;         // no more loads until it ends or the user asks
};

// What the watch cycle remembers of one card between passes.
struct CardWatch {
    std::optional<std::string> problem;  // the problem line said last, until the card is fine
    unsigned failed_loads = 0;           // in a row
    double last_attempt_s = 0;
    std::optional<ForeignChange> foreign;
};

// The driver restart whose reloads are still to be timed.
struct PendingRestart {
    std::int64_t unix_s = 0;  // the restart's record
    double monotonic_s = 0;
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

    // What the driver made of the profiles last written, per card.
    WrittenProfiles written;
    std::optional<PendingRestart> pending_restart;
    std::map<std::string, CardWatch> watch;  // by card key
    std::string last_announcement;
    GameState games;

    std::optional<MonitoringState> monitor;
    AlarmLevels alarms;                // GPU and SSD sensors together
    std::optional<int> traffic_light;  // their highest level

    // The one-second recorder's settings, re-read only when the file changed.
    SettingsStore settings;
    std::optional<std::int64_t> settings_modified;
    bool settings_loaded = false;
    HistoryRecorder history;
    ElectricityState electricity;
};

// The profile the card should hold now: its game profile while a listed
// game runs, else its assignment. `number` counts from 1.
std::optional<std::string> profile_in_charge(const TrayState& state, const GpuCard& card, std::size_t number,
                                             const SettingsStore& settings);

// The cards the watch cycle leaves alone because another program keeps
// changing them: bit n-1 for GPU n (the window offers to take them back).
std::uint32_t cards_left_alone(const TrayState& state);
// The user wants GPU `number`'s profile back: the next pass loads it and the
// count of undone loads starts afresh. False when no such card is left alone.
bool take_card_back(TrayState& state, std::size_t number);

// "Taktwerk – {A}{B}{C} · {D}", cut to what the notification area shows.
std::string tray_tooltip(const TrayState& state);

}  // namespace tw
