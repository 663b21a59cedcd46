#pragma once
// What the window does when it is clicked, typed into or refreshed: every
// flow that decides, writes a file, talks to the driver or sets a text. The
// Win32 file only translates messages into these calls and lends what only
// it can do through `WindowHost`.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adl/adl_library.h"
#include "base/result.h"
#include "base/system_tools.h"
#include "gui/value_editor.h"
#include "gui/window_host.h"
#include "gui/window_state.h"
#include "malen/hit_target.h"

namespace tw {

// The card as the value editor writes it; the program's is ADLX.
using EditorCardLookup = std::function<Result<std::unique_ptr<EditorCard>>(const GpuCard& card)>;
Result<std::unique_ptr<EditorCard>> adlx_editor_card(const GpuCard& card);

struct WindowServices {
    const AdlLibrary* adl = nullptr;  // none when the driver did not open
    const SystemTools* tools = nullptr;
    EditorCardLookup editor_card = adlx_editor_card;
    // Steam's and Epic's libraries, read where the system keeps them.
    std::function<std::vector<StoreSuggestion>()> store_suggestions = [] { return std::vector<StoreSuggestion>{}; };
    // The running tray: the cards it leaves alone (bit n-1 for GPU n), and
    // the request to load GPU n again; none without a tray.
    std::function<std::uint32_t()> cards_left_alone = [] { return std::uint32_t{0}; };
    std::function<bool(std::size_t)> take_card_back = [](std::size_t) { return false; };
};

struct WindowContext {
    WindowState& state;
    WindowHost& host;
    WindowServices services;
    // Set while an action runs: a click that arrives meanwhile (through the
    // modal loop of a box) must not start a second one.
    bool busy = false;
};

// A click on a hit target: one handler per hit kind.
void click(WindowContext& context, const HitTarget& target);
// The hit kinds that have a handler, in the table's order (for its test).
std::vector<std::uint8_t> handled_hit_kinds();

// The keys the window acts on; true when the state changed.
enum class WindowKey : std::uint8_t { Escape, PageUp, PageDown, End, Home, Up, Down, Tab, BackTab };
bool press_key(WindowState& state, WindowKey key);
// A typed character: the price field's input; true when the state changed.
bool type_char(WindowState& state, char32_t ch);

// What the window reads once before it opens: the processor profile's and
// the SMART task's switches, electricity, the games list and autostart.
void read_start_state(WindowState& state, const SystemTools& tools);
// Each card's profile list from the profile folder, with its assignment.
void fill_profiles(WindowState& state);
// The store's alarm thresholds and electricity price.
void read_thresholds_and_price(WindowState& state, const SettingsStore& store);
// "strom.json" as the tray's counter last saved it; true when it changed.
bool refresh_electricity(WindowState& state);
// The 2-s refresh: electricity, and per card sensors, tuning values and the
// status against its profile. True when anything shown changed.
bool refresh_cards(WindowContext& context);
// New readings: the figures glide to them.
void follow_readings(WindowContext& context);
// "DETAIL_{i}" and the rest of "oberflaeche.txt" (not for the picture mode).
void save_ui_state(WindowState& state);

// "Bearbeiten" of a card: opens its value editor, or closes it when it is open.
void toggle_value_editor(WindowContext& context, std::size_t card);

}  // namespace tw
