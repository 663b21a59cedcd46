#pragma once
// The frame every page shares: header, button row, page body, log panel,
// scroll bar. Drawn through a Painter, so the layout is plain core code.
#include <string>
#include <vector>

#include "gui/window_state.h"
#include "malen/painter.h"
#include "strom/electricity.h"

namespace tw {

inline constexpr std::string_view kAutostartLabel = "Beim Start automatisch laden";
// In a narrow window.
inline constexpr std::string_view kAutostartShortLabel = "Autostart";

// What the header takes from "strom.json": nothing unless the file was read
// with its required fields.
std::optional<ElectricityFigures> electricity_figures(const ElectricityCounters& counters);

// The subtitle texts, longest first.
std::vector<std::string> header_subtitle_candidates(const WindowState& state);
// The first candidate that fits `width`; nothing when none does, so no
// figure is ever cut in half.
std::optional<std::size_t> choose_subtitle(Painter& painter, const std::vector<std::string>& candidates, float width);

struct RowButton {
    std::string label;
    HitTarget target;
    ButtonStyle style = ButtonStyle::Normal;
    bool enabled = true;
    LayoutRect rect;
};
// The button row from y 64 for width w, wrapped into rows 44 apart.
std::vector<RowButton> button_row(Painter& painter, const WindowState& state, float w);

// The open card's profile list below the anchor its profile field recorded
// in this paint, with the catcher under it; nothing without an anchor.
void paint_card_list(Painter& painter, const WindowState& state);

// One whole paint: clears and refills the hit list, records content and
// viewport height. Sizes in device pixels.
void paint_page(Painter& painter, WindowState& state, float width_px, float height_px);

}  // namespace tw
