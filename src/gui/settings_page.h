#pragma once
// The page "Einstellungen": alarm thresholds and the electricity price,
// edited on a working copy and saved to the settings store in one write.
#include <cstddef>
#include <functional>
#include <vector>

#include "base/result.h"
#include "base/settings_store.h"
#include "gui/window_state.h"
#include "malen/painter.h"

namespace tw {

// Writes the whole store at once (the window passes save_settings).
using SettingsWriter = std::function<Status(const SettingsStore&)>;

// The working copy and its snapshot from the store; ends a price input and
// clears the status message.
void load_settings_page(WindowState& state, const SettingsStore& store);
bool settings_unsaved(const WindowState& state);

// The SSD pair shown while the user has no own thresholds: the first drive
// that reports sensible limits, else 70/80.
ThresholdPair shown_disk_limits(const std::vector<SmartInfo>& drives);

// Rows 0 GPU yellow, 1 GPU red, 2 CPU yellow, 3 CPU red, 4 SSD yellow, 5 SSD red.
inline constexpr std::size_t kThresholdRows = 6;
void step_threshold(WindowState& state, std::size_t row, bool up);
void use_disk_limits(WindowState& state);
void clear_price(WindowState& state);

// "Übernehmen": the price and the order are checked, then every key goes into
// `store` and out through one write; the result is the status message.
void save_settings_page(WindowState& state, SettingsStore store, const SettingsWriter& write);
// "Werkseinstellung" after the user said yes.
void reset_settings_page(WindowState& state, SettingsStore store, const SettingsWriter& write);

inline constexpr std::string_view kFactoryQuestion =
    "Alle Temperatur-Schwellen und den Strompreis auf Werkseinstellung zurücksetzen?\n\nGPU 95/105 °C, CPU 90/98 °C, "
    "SSD = Grenze der Platte (sonst 70/80 °C), kein Strompreis (kein €). Nicht übernommene Änderungen gehen verloren.";

// The page's content from `y`; returns its height.
float paint_settings_page(Painter& painter, const WindowState& state, float y, float panel_w);

}  // namespace tw
