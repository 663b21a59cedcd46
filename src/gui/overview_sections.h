#pragma once
// The overview page: a grid of section tiles (one per card, the processor
// with memory, the disks), each with a base area and an animated details
// area that ends in the one-hour charts. Plain layout through a Painter.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/history_charts.h"
#include "gui/window_state.h"
#include "malen/painter.h"

namespace tw {

inline constexpr float kTileBaseHeight = 264;
inline constexpr float kTileGap = 12;

// 1 when the window is tall (height ≥ 1.2 × width), else by width: 5, 3, 2, 1.
std::size_t overview_columns(float width, float viewport_height);
// Column width for the client width w (panels span w − 48).
float overview_column_width(float width, std::size_t columns);
float tile_height(float details_height, float expansion);

// Paints the overview body from y; returns the y below the last row or panel.
float paint_overview(Painter& painter, WindowState& state, float y, float width);
// Height of one section's details, measured without drawing.
float measure_section_details(Painter& painter, WindowState& state, std::size_t section, float column_width);

// From the top of a card's tile to the top of its profile field (36 high,
// across the tile's inner width) while the two detail texts above it fit two
// lines each; its list opens 40 below that.
float profile_field_offset(Painter& painter);

// The status line of a card tile: its label, colour and the detail text
// shown in the details.
struct CardStatusLabel {
    std::string label;
    Argb colour = 0;
    std::string detail;
    std::string short_label;  // for a narrow tile; empty: the label itself
};
CardStatusLabel card_status_label(const CardView& view);

// GPU memory of card n (1-based): the entry matched to it, or by position
// when the sample matched none.
std::optional<GpuMemoryUse> card_memory(const SystemSample& sample, std::size_t card_number);

// "Intel(R) Core(TM) i7 CPU @ 3.70GHz" → "Intel Core i7 3.70GHz"; empty when unknown.
std::string clean_cpu_name(std::string_view name);

// Gauges: new targets from the readings in the state; true when a figure
// started to move. `settle` puts every figure at its target at once.
// A new processor sample. The first one cannot hold loads yet (they need two
// readings); a second without any means the counters deliver none, and the
// tile says so instead of measuring forever.
void take_cpu_sample(WindowState& state, CpuSample sample);
bool update_gauges(WindowState& state);
void settle_gauges(WindowState& state);

// The window's own temperature levels, re-evaluated after every sensor
// refresh (hotspots) and every new SMART list (drives).
void update_hotspot_levels(WindowState& state);
void update_drive_levels(WindowState& state);
// The alarm colour of card n's hotspot (unknown: muted).
Argb hotspot_colour(const WindowState& state, std::size_t card_number);

// The chart lists the sections hand to the grid.
std::vector<ChartDescription> card_charts(const WindowState& state, std::size_t card_number);
std::vector<ChartDescription> processor_charts();
std::vector<ChartDescription> disk_charts(const WindowState& state);

}  // namespace tw
