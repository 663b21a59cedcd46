/*
 * Lays out and paints the overview page: a grid of tiles, one per graphics card, then the
 * processor and the disks, each with a fixed base and an expandable details area. Readings first
 * pass through update_gauges, which turns them into animated slots; the base painters then read
 * most of their figures back from those slots, so it has to run before new values show.
 * paint_overview measures each details area with the same code that paints it, sizes the row from
 * that, and paints. Painters return the height they used, and hit targets are registered along the
 * way, later ones lying on top.
 */
#include "gui/overview_sections.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/text.h"
#include "gui/hit_kinds.h"
#include "gui/smart_task_button.h"
#include "ueberwachung/write_day.h"

namespace tw {
namespace {

using namespace palette;

// Bottom margin that each details painter adds to its returned height; the disk painter takes 6 of
// it back.
constexpr float kDetailsPad = 16;
// Space below each wrapped paragraph of the processor and disk details. It is part of the returned
// height, so it moves everything below it.
constexpr float kWrappedGap = 6;

// Turns NaN and infinity into "no reading", so the callers have a single missing case to handle
// instead of two.
std::optional<double> finite(std::optional<double> v) {
    return v && std::isfinite(*v) ? v : std::nullopt;
}

// Widens a sensor value of whatever numeric type to double, the type the gauge slots are filled
// from, and keeps a missing one missing.
template <class T>
std::optional<double> reading(const std::optional<T>& v) {
    return v ? finite(static_cast<double>(*v)) : std::nullopt;
}

// The figure a gauge shows now; none while the slot is inactive.
std::optional<double> gauge(const WindowState& state, std::size_t section, std::size_t slot) {
    // The gauge list is sized by update_gauges, so before its first run, or when a section has
    // just been added, there is no entry to read yet. The slot itself is not checked; callers pass
    // the named slot constants.
    if (section >= state.animation.gauges.size()) return std::nullopt;
    const Animated& g = state.animation.gauges[section][slot];
    // A NaN target is the mark of an inactive slot, set by set_gauge when a reading is missing.
    if (std::isnan(g.target)) return std::nullopt;
    // While an animation runs this is the value in between, so the text counts along with the
    // movement. A slot with a target but no current value shows the target at once.
    return std::isnan(g.current) ? g.target : g.current;
}

// Sections are numbered cards first, then processor, then disks: with two cards they are 0 and 1,
// the processor is 2 and the disks are 3. The numbers shift with the card count, so they are
// computed on each use and index gauges, expansion states and hit targets alike.
std::size_t processor_section(const WindowState& state) {
    return state.cards.size();
}
std::size_t disk_section(const WindowState& state) {
    return state.cards.size() + 1;
}

// No level gives the muted colour. A level other than green or yellow falls to the alarm colour,
// so an unexpected value stands out instead of looking good.
Argb level_colour(std::optional<int> level) {
    if (!level) return kMuted;
    switch (*level) {
        case kLevelGreen: return kGood;
        case kLevelYellow: return kWarning;
        default: return kAlarm;
    }
}

// Without a stored level the colour follows the thresholds directly.
int direct_level(double value, ThresholdPair t) {
    // Red is tested first because a red value also passes the yellow test. Both limits are
    // inclusive: with yellow 80 and red 90, 79.9 is green, 80 is yellow and 90 is red.
    if (value >= t.red) return kLevelRed;
    if (value >= t.yellow) return kLevelYellow;
    return kLevelGreen;
}

// Looks up what the last alarm passes stored under the sensor's key. None means no level is stored
// for it, and callers then compare the raw value with the thresholds. The lookup uses find so that
// asking never creates an entry.
std::optional<int> stored_level(const WindowState& state, const std::string& sensor) {
    const auto found = state.readings.alarm_levels.levels.find(sensor);
    if (found == state.readings.alarm_levels.levels.end()) return std::nullopt;
    return found->second;
}

// Gate before reading the measured fields of a drive: a drive of the NoValues kind has only its
// name, connection and note shown.
bool has_values(const SmartInfo& d) {
    return d.kind != SmartKind::NoValues;
}

// Any word other than the two bad ones gives the good colour, an empty one included. disk_health
// therefore handles "nothing measured" itself and does not ask here.
Argb health_colour(std::string_view word) {
    if (word == "ROT") return kAlarm;
    if (word == "GELB") return kWarning;
    return kGood;
}

// --- figure cells ----------------------------------------------------------

struct Figure {
    // The figures are built by position in braces, so reordering or inserting fields silently
    // changes what callers set. Label and unit are views and must outlive the painting; callers
    // pass literals.
    std::string_view label;
    std::string value;
    std::string_view unit;
    Argb colour = kText;
    // A small value starts at size 12 and may shrink to fit; the others stay at size 16 whatever
    // their width.
    bool small = false;
    std::optional<Argb> dot;  // right of the label
    std::string short_value;  // where the value does not fit its cell
};

void paint_figure(Painter& p, const Figure& f, float x, float y, float w) {
    // A label steps down in size rather than lose its end.
    const float label_room = f.dot ? w - 14 : w;
    // The 14 withheld from the room when there is a dot are its gap of 6 and its width of 8, so
    // even a label filling its room leaves the dot ending exactly at the cell's right edge.
    const float label_size = fitting_size(p, f.label, label_room, 11, 9, FontKind::Regular);
    p.text(f.label, x, y, label_room, 14, label_size, FontKind::Regular, kMuted);
    if (f.dot) {
        const float label_w = std::min(p.measure_width(f.label, label_size, FontKind::Regular), label_room);
        p.fill_circle(x + label_w + 6, y + 4, 8, *f.dot);
    }
    // The unit's share includes the 8 between value and unit. Without a unit it is 0 and the value
    // may use the whole cell.
    const float unit_w = f.unit.empty() ? 0 : 8 + p.measure_width(f.unit, 11, FontKind::Regular);
    // A long small value in a narrow tile steps down, then takes its short
    // form, rather than lose its end.
    std::string_view value = f.value;
    float size = f.small ? fitting_size(p, value, w - unit_w, 12, 10.5f, FontKind::Semibold) : 16.0f;
    // The short form is taken only if the value is still too wide after shrinking, and it is then
    // fitted again from size 12, since the shorter text may not need the reduced size.
    if (f.small && !f.short_value.empty() && p.measure_width(value, size, FontKind::Semibold) + unit_w > w) {
        value = f.short_value;
        size = fitting_size(p, value, w - unit_w, 12, 10, FontKind::Semibold);
    }
    // Capped at the cell width because the unit is placed from it: a value wider than the cell
    // leaves the unit zero width rather than a negative one.
    const float value_w = std::min(p.measure_width(value, size, FontKind::Semibold), w);
    p.text(value, x, y + 14, w, 24, size, FontKind::Semibold, f.colour);
    if (!f.unit.empty()) {
        // Units sit on the value's baseline band, 8 right of it.
        p.text(f.unit, x + value_w + 8, y + 14 + (f.small ? 1.0f : 5.0f), std::max(0.0f, w - value_w - 8), 18, 11,
               FontKind::Regular, kMuted);
    }
}

// Fills rows of three, 46 apart: figure 4 lands in column 1 of row 1. Each cell gives up 6 of its
// third so neighbours do not touch. Six figures take 92, which on a card tile runs from 70 to 162
// and ends above the VRAM line at 174; a seventh would run into it.
void paint_figures(Painter& p, const std::vector<Figure>& figures, float x, float y, float w) {
    const float cw = w / 3;
    for (std::size_t i = 0; i < figures.size(); ++i) {
        paint_figure(p, figures[i], x + static_cast<float>(i % 3) * cw, y + static_cast<float>(i / 3) * 46, cw - 6);
    }
}

// Leaves the look of a missing value to format_number; whole_or_unknown below forces a question
// mark instead.
std::string whole(std::optional<double> v) {
    return format_number(v, 0);
}

std::string whole_or_unknown(std::optional<double> v) {
    return v ? format_number(v, 0) : "?";
}

// Sits at a fixed place in the tile base, its right edge 16 inside the tile. It registers the same
// hit kind and section as the tile's free area, so a click on either has the same target.
void details_button(Painter& p, const WindowState& state, std::size_t section, float x, float y, float v) {
    const bool open = section_expanded(state, section);
    p.button(x + v - 120, y + 218, 104, 30, open ? "Weniger" : "Details", ButtonStyle::Normal, true,
             {hit_kind::kSection, 0, section, 0});
}

// --- card tile ---------------------------------------------------------------

// "x16 Gen 4"; the figure shows it after "PCIe " where that fits.
std::string pcie_link(const GpuSensors* sensors) {
    // Missing lanes make the whole link unknown, even if a speed is there, because the speed is
    // only appended to the lane count.
    if (sensors == nullptr || !sensors->bus_lanes) return "?";
    std::string text = "x" + std::to_string(*sensors->bus_lanes);
    // A generation outside 1 to 9 is treated as not reported and left off, so the text is then
    // just "x16".
    if (sensors->bus_speed && *sensors->bus_speed >= 1 && *sensors->bus_speed <= 9) {
        text += " Gen " + std::to_string(*sensors->bus_speed);
    }
    return text;
}

Argb vram_colour(double fraction) {
    if (fraction >= 0.97) return kAlarm;
    if (fraction >= 0.9) return kWarning;
    return kAccent;
}

void paint_card_base(Painter& p, const WindowState& state, std::size_t i, float x, float y, float v) {
    const CardView& view = state.cards[i];
    // Two countings run side by side: gauges and hit targets use the index from 0, while the
    // heading, the hotspot sensor and card_memory use the card number from 1. Mixing them up would
    // show a neighbour's values.
    const std::size_t n = i + 1;
    const float ix = x + 16;
    const float w = v - 32;
    const std::string heading = "GPU " + std::to_string(n) + " · BUS " + std::to_string(view.card.bus);
    p.text(heading, ix, y + 16, w, 16, 11, FontKind::Semibold, kMuted);
    // The status takes what the heading leaves, beside its dot.
    const CardStatusLabel status = card_status_label(view);
    // The 12 and 8 are the dot's distance from the label and a gap to the heading. The status
    // keeps at least 45 % of the width, so a long heading cannot squeeze it away: at a width of
    // 300 it has no less than 135.
    const float status_room = std::max(0.45f * w, w - p.measure_width(heading, 11, FontKind::Semibold) - 12 - 8);
    // The chosen label is a view into the status object above, which has to stay alive until the
    // text is drawn. A status without a short form is not tried against the room; its label is
    // just cut to the width below.
    const std::string_view label = status.short_label.empty() ? std::string_view(status.label)
                                                              : first_fitting(p, {status.label, status.short_label},
                                                                              status_room, 11, FontKind::Regular);
    const float label_w = std::min(p.measure_width(label, 11, FontKind::Regular), status_room);
    p.text(label, ix + w - label_w, y + 16, label_w, 16, 11, FontKind::Regular, kSecondaryText, Align::Far);
    p.fill_circle(ix + w - label_w - 12, y + 20, 8, status.colour);
    p.text(view.card.name, ix, y + 36, w, 22, 15, FontKind::Semibold, kText);

    // One colour for both the hotspot figure and its dot, so the two cannot disagree.
    const Argb hot = hotspot_colour(state, n);
    const GpuSensors* sensors = view.sensors ? &*view.sensors : nullptr;
    paint_figures(p,
                  {
                      {"Takt", whole(gauge(state, i, card_gauge::kClock)), "MHz"},
                      {"VRAM-Takt", whole(gauge(state, i, card_gauge::kVramClock)), "MHz"},
                      {"Hotspot", whole(gauge(state, i, card_gauge::kHotspot)), "°C", hot, false, hot},
                      {"Lüfter", whole(gauge(state, i, card_gauge::kFan)), "%"},
                      {"Leistung", whole(gauge(state, i, card_gauge::kPower)), "W"},
                      {"Anschluss", "PCIe " + pcie_link(sensors), "", kSecondaryText, true, {}, pcie_link(sensors)},
                  },
                  ix, y + 70, w);

    p.text("VRAM", ix, y + 174, w, 16, 11, FontKind::Semibold, kMuted);
    const auto used = gauge(state, i, card_gauge::kVramUsed);
    const auto memory = state.readings.sample ? card_memory(*state.readings.sample, n) : std::nullopt;
    // The total is read from the sample directly while the used amount comes from its animated
    // slot. A total that is zero, negative or not finite counts as missing, and the text then
    // shows a dash instead of half a pair.
    const std::optional<double> total =
        memory && std::isfinite(memory->dedicated_total_gb) && memory->dedicated_total_gb > 0
            ? std::optional<double>(memory->dedicated_total_gb)
            : std::nullopt;
    const std::string vram =
        used && total ? format_number(used, 1) + " / " + format_number(total, 1) + " GB" : std::string("–");
    p.text(vram, ix, y + 172, w, 18, 12, FontKind::Regular, kSecondaryText, Align::Far);
    // The fraction has its own slot, so the bar moves independently of the text. Without a reading
    // it is 0: an empty bar in the normal colour.
    const double fraction = gauge(state, i, card_gauge::kVramFraction).value_or(0);
    p.progress_bar(ix, y + 194, w, fraction, vram_colour(fraction));
    details_button(p, state, i, x, y, v);
}

std::string displays_text(const GpuCard& card) {
    if (card.displays.empty()) return "kein Bildschirm";
    return "Bildschirm " + join(card.displays, ", ");
}

// Returns the height used, which the caller adds to its running position. With no detail that is
// the 20 of the label line alone.
float paint_status_line(Painter& p, const CardStatusLabel& status, float x, float y, float w) {
    p.fill_circle(x, y + 6, 8, status.colour);
    const float label_w = std::min(p.measure_width(status.label, 13, FontKind::Semibold) + 2, w - 14);
    p.text(status.label, x + 14, y, label_w, 20, 13, FontKind::Semibold, status.colour);
    if (status.detail.empty()) return 20;
    const float detail_x = x + 14 + label_w + 10;
    // What remains right of the label after the dot column and a gap of 10: with a width of 300
    // and a label of 100 the detail starts at 124 and has 176.
    const float room = x + w - detail_x;
    // Beside the label while it takes two lines there; a longer one reads better below.
    const float two_lines = 2 * p.font_height(10.5f, FontKind::Regular) + 1;
    if (room >= 120 && p.measure_height(status.detail, room, 10.5f, FontKind::Regular) <= two_lines) {
        const float h =
            p.wrapped_text(status.detail, detail_x, y + 2, room, 10.5f, FontKind::Regular, kMuted, kAllLines);
        // The detail starts 2 below the label's top, so that 2 belongs to the height; the label
        // itself needs 20 even beside a one-line detail.
        return std::max(20.0f, h + 2);
    }
    // Too narrow beside the label: the detail goes below it.
    return 22 + p.wrapped_text(status.detail, x, y + 22, w, 10.5f, FontKind::Regular, kMuted, kAllLines);
}

}  // namespace

// Distance from the tile's top to the profile field, without painting. The sum repeats the steps
// of paint_card_details: 12 at the top, two texts of two lines with 4 after each, 6 more, and 20
// for the heading. Any change of spacing there has to be made here too. It holds while neither
// text needs more than two lines; the place really painted is kept in card_list_anchor.
float profile_field_offset(Painter& p) {
    return kTileBaseHeight + 12 + 2 * (p.two_line_height(10.5f, FontKind::Regular) + 4) + 6 + 20;
}

namespace {

// Runs twice for a visible tile, first only to measure and then to paint, so it must advance by
// the same amounts both times and may change state only in the painting run. The state is not
// const because of the list anchor set below.
float paint_card_details(Painter& p, WindowState& state, std::size_t i, float x, float y, float v,
                         const ChartView& charts) {
    const CardView& view = state.cards[i];
    const std::size_t n = i + 1;
    const float ix = x + 16;
    const float w = v - 32;
    float cy = y + 12;
    p.line(ix, y, ix + w, y, kOutline, 1);

    // The two wrapped texts keep at least two lines each, so the controls
    // below stay where a click expects them unless a text needs more.
    const float slot = p.two_line_height(10.5f, FontKind::Regular);
    const std::string set = "Eingestellt: " + (view.settings_text.empty() ? std::string("–") : view.settings_text);
    cy += std::max(slot, p.wrapped_text(set, ix, cy, w, 10.5f, FontKind::Regular, kSecondaryText, kAllLines)) + 4;
    const auto shared = gauge(state, i, card_gauge::kSharedUsed);
    const std::string edge =
        "Kante " + whole(gauge(state, i, card_gauge::kEdge)) + " °C · " +
        (shared ? "Geteilter Speicher " + format_number(shared, 2) + " GB" : std::string("Geteilter Speicher –")) +
        " · " + displays_text(view.card) + " · SUBSYS " + view.card.subsys;
    cy += std::max(slot, p.wrapped_text(edge, ix, cy, w, 10.5f, FontKind::Regular, kMuted, kAllLines)) + 4 + 6;

    p.text("PROFIL", ix, cy, w, 16, 11, FontKind::Semibold, kMuted);
    cy += 20;
    const HitTarget field{hit_kind::kProfileField, 0, i, 0};
    // The open list is remembered by card index, so at most one card's field is drawn as open.
    const bool open = state.overview.open_card_list == i;
    p.fill_round_rect(ix, cy, w, 36, 8, open || p.hovered(field) ? kHover : kButton);
    p.outline_round_rect(ix, cy, w, 36, 8, open ? kAccent : kOutline);
    // The assignment counts from 1 and 0 means none. A number past the end of the list also shows
    // as no profile, which keeps the index valid: with three profiles, 3 reads entry 2 and 4 reads
    // nothing.
    const bool assigned = view.assigned > 0 && view.assigned <= view.profiles.size();
    p.text(assigned ? std::string_view(view.profiles[view.assigned - 1]) : std::string_view("(kein Profil)"), ix + 12,
           cy, w - 44, 36, 13, FontKind::Regular, assigned ? kText : kMuted);
    p.chevron(ix + w - 16, cy + 18, open, kSecondaryText);
    p.add_hit(field, {ix, cy, w, 36});
    // Measuring runs at position 0, 0, so storing the anchor then would put the drop-down list in
    // the wrong place.
    if (!p.measure_only()) state.overview.card_list_anchor = ListAnchor{i, ix, cy, w};
    cy += 44;

    // Two equal buttons with 8 between them: a width of 300 gives 146 each.
    const float bw = (w - 8) / 2;
    p.button(ix, cy, bw, 36, "Profil wählen …", ButtonStyle::Normal, true, {hit_kind::kChooseProfile, 0, i, 0});
    // The editor is a single one for the page and carries its card's index, so just that card's
    // button changes to the closing label. The hit target is the same in both states.
    const bool editing = state.overview.editor && state.overview.editor->card == i;
    p.button(ix + bw + 8, cy, bw, 36, editing ? "Schließen" : "Bearbeiten",
             editing ? ButtonStyle::Secondary : ButtonStyle::Normal, true, {hit_kind::kEditValues, 0, i, 0});
    cy += 48;

    cy += paint_status_line(p, card_status_label(view), ix, cy, w) + 12;
    // A lock comes before a card left alone, the same order as in card_status_label, so the button
    // always fits the status line above it. At most one of the two appears.
    if (view.lock) {
        p.button(ix, cy, std::min(w, 260.0f), 36, "Wieder freigeben", ButtonStyle::Normal, true,
                 {hit_kind::kReleaseProfile, 0, i, 0});
        cy += 48;
    } else if (view.left_alone) {
        p.button(ix, cy, std::min(w, 260.0f), 36, "Wieder laden", ButtonStyle::Normal, true,
                 {hit_kind::kTakeCardBack, 0, i, 0});
        cy += 48;
    }
    if (view.restarts) {
        cy += p.wrapped_text(*view.restarts, ix, cy, w, 10.5f, FontKind::Regular, kMuted, kAllLines) + 12;
    }
    cy += paint_chart_grid(p, charts, ix, cy, w, card_charts(state, n));
    // The height is the distance travelled plus the bottom margin, independent of where the
    // painting started; measuring at 0 relies on that.
    return cy + kDetailsPad - y;
}

// --- processor tile ----------------------------------------------------------

// A reading without a value: still to come, or never, with the reason.
std::string not_yet_or_unmeasurable(std::string_view reason) {
    // An empty reason stands for "no verdict yet". take_cpu_sample sets one such reason after
    // repeated empty samples, and this text changes with it.
    return reason.empty() ? std::string("wird gemessen …") : "nicht messbar (" + std::string(reason) + ")";
}

// The separator is passed in so that one function makes both the normal text and the tighter short
// form a narrow tile falls back to. Each side can be unknown on its own.
std::string commit_text(std::optional<double> used, std::optional<double> limit, std::string_view between) {
    return (used ? format_number(used, 1) : "?") + std::string(between) + (limit ? format_number(limit, 1) : "?");
}

void paint_processor_base(Painter& p, const WindowState& state, float x, float y, float v) {
    const std::size_t s = processor_section(state);
    const float ix = x + 16;
    const float w = v - 32;
    p.text("PROZESSOR & SPEICHER", ix, y + 16, w, 16, 11, FontKind::Semibold, kMuted);
    const std::string name = clean_cpu_name(state.readings.cpu_name);
    p.text(name.empty() ? std::string("CPU und Arbeitsspeicher") : name, ix, y + 36, w, 22, 15, FontKind::Semibold,
           kText);
    // The figures depend on the system sample, while the core line further down has its own source
    // and is drawn in either case.
    if (!state.readings.sample) {
        p.text("wird gemessen …", ix, y + 70, w, 20, 13, FontKind::Regular, kMuted);
    } else {
        const SystemSample& sample = *state.readings.sample;
        // The slot holds a percentage and the bar takes a fraction, so 45 becomes 0.45; no reading
        // leaves the bar empty.
        p.progress_bar(ix, y + 70, w, gauge(state, s, cpu_gauge::kTotal).value_or(0) / 100, kAccent);
        const auto paging = gauge(state, s, cpu_gauge::kPaging);
        const auto commit = gauge(state, s, cpu_gauge::kCommitUsed);
        const auto limit = finite(sample.commit_limit_gb);
        paint_figures(
            p,
            {
                {"CPU gesamt", whole_or_unknown(gauge(state, s, cpu_gauge::kTotal)), "%"},
                {"Höchster Kern", whole_or_unknown(gauge(state, s, cpu_gauge::kHighestCore)), "%"},
                {"RAM frei",
                 gauge(state, s, cpu_gauge::kRamFree) ? format_number(gauge(state, s, cpu_gauge::kRamFree), 1) : "?",
                 "GB"},
                {"Commit", commit_text(commit, limit, " / "), "GB", kText, true, {}, commit_text(commit, limit, "/")},
                {"Auslagerung", whole_or_unknown(paging), "%", paging && *paging >= 10 ? kWarning : kText},
                {"Seitenausgabe", whole_or_unknown(gauge(state, s, cpu_gauge::kPageOutput)), "/s", kText, true},
            },
            ix, y + 90, w);
    }
    std::string cores;
    if (!state.readings.cpu_sample) {
        cores = "Kerne: " + not_yet_or_unmeasurable(state.readings.cpu_unmeasurable);
    } else {
        std::vector<std::string> parts;
        for (const CoreGroup& g : group_cores(state.readings.cpu_sample->processors)) {
            // The base has room for a single text line pair, so the first two core groups are
            // shown; the details list up to three.
            if (parts.size() == 2) break;
            parts.push_back(g.label + " " + format_number(g.load_pct, 0) + " % · " +
                            (g.has_clock ? format_ghz(g.clock_mhz) : std::string("–")));
        }
        // A sample without core groups has two meanings. After one empty sample there is no reason
        // yet and the text says the measurement is running; once take_cpu_sample has counted two
        // in a row, the stored reason is shown instead.
        cores = !parts.empty() ? join(parts, "  ·  ")
                : state.readings.cpu_unmeasurable.empty()
                    ? std::string("Kerne: keine Werte (Messung läuft)")
                    : "Kerne: " + not_yet_or_unmeasurable(state.readings.cpu_unmeasurable);
    }
    p.wrapped_text(cores, ix, y + 186, w, 10.5f, FontKind::Regular, kSecondaryText);
    details_button(p, state, s, x, y, v);
}

// Builds one cell of the core list for a monospaced font. Kind 1 is P, kind 2 is E, and any other
// kind gets the neutral K explained in the note below the list.
std::string core_cell(const ProcessorLoad& core) {
    const char letter = core.kind == 1 ? 'P' : core.kind == 2 ? 'E' : 'K';
    const unsigned index = core.number;
    // Padded on the left to three characters so the columns line up: 7 becomes two blanks and a 7,
    // while 100 stays as it is.
    std::string load = std::isfinite(core.load_pct) ? format_number(core.load_pct, 0) : "?";
    while (load.size() < 3) load.insert(load.begin(), ' ');
    std::string cell = std::string(1, letter) + std::to_string(index) + " " + load + " % " +
                       (core.clock_known ? format_number(core.clock_mhz / 1000, 2) : std::string("–"));
    if (core.capped) cell += "*";
    return cell;
}

float paint_processor_details(Painter& p, const WindowState& state, float x, float y, float v,
                              const ChartView& charts) {
    const float ix = x + 16;
    const float w = v - 32;
    float cy = y + 12;
    p.line(ix, y, ix + w, y, kOutline, 1);
    // Writes one paragraph at the running position and moves it on, so the order of the calls is
    // the order on screen and later blocks shift down by themselves.
    const auto wrapped = [&](std::string_view text, Argb colour) {
        cy += p.wrapped_text(text, ix, cy, w, 10.5f, FontKind::Regular, colour, kAllLines) + kWrappedGap;
    };
    if (!state.readings.cpu_sample) {
        wrapped("CPU " + not_yet_or_unmeasurable(state.readings.cpu_unmeasurable), kSecondaryText);
    } else {
        const CpuSample& cpu = *state.readings.cpu_sample;
        // The separately read name wins and the sample's own model is the fallback. Cleaning can
        // leave nothing at all, hence the plain "CPU" after it.
        std::string name = clean_cpu_name(state.readings.cpu_name.empty() ? cpu.model : state.readings.cpu_name);
        if (name.empty()) name = "CPU";
        wrapped(name + " · Nenntakt " + (cpu.nominal_mhz > 0 ? format_ghz(cpu.nominal_mhz) : std::string("–")) +
                    " · Temperatur – (ohne Treiber nicht lesbar – kein CPU-Alarm)",
                kSecondaryText);
        const auto groups = group_cores(cpu.processors);
        for (std::size_t g = 0; g < groups.size() && g < 3; ++g) {
            const CoreGroup& group = groups[g];
            std::string line = group.label + ": " + std::to_string(group.cores) + " Kerne (" +
                               std::to_string(group.threads) + " Threads) · Last " + format_number(group.load_pct, 0) +
                               " % · Takt " + (group.has_clock ? format_ghz(group.clock_mhz) : std::string("–"));
            if (group.any_capped) line += " · auf Höchsttakt gedeckelt";
            if (cpu.clocks_indistinguishable) line += " · Takt je Kern nicht unterscheidbar";
            wrapped(line, kSecondaryText);
        }
        if (cpu.no_turbo_max) {
            wrapped(
                "Takt = Nenntakt × % Performance. Windows liefert ohne Treiber keinen "
                "Turbo-Höchsttakt: Schätzung.",
                kWarning);
        }
        // One column per 126 of width, at least one and at most four: a width of 300 gives 308 /
        // 126, so 2, and 500 gives 4. The clamp to zero comes before the cast because converting a
        // negative float to an unsigned type is undefined.
        const std::size_t columns =
            std::clamp<std::size_t>(static_cast<std::size_t>(std::max(0.0f, std::floor((w + 8) / 126))), 1, 4);
        const float cell_w = w / static_cast<float>(columns);
        for (std::size_t c = 0; c < cpu.processors.size(); ++c) {
            const ProcessorLoad& core = cpu.processors[c];
            p.text(core_cell(core), ix + static_cast<float>(c % columns) * cell_w,
                   cy + static_cast<float>(c / columns) * 16, cell_w - 4, 16, 10.5f, FontKind::Mono,
                   core.load_pct >= 50 ? kWarning : kSecondaryText);
        }
        // Rounds the rows up so that a partly filled last row counts: 10 processors in 4 columns
        // are 13 / 4 = 3 rows, 48 high plus 4. Without it the note would overprint the last row.
        cy += static_cast<float>((cpu.processors.size() + columns - 1) / columns) * 16 + 4;
        wrapped(
            "Kerne: Last % und Takt in GHz (K = Kern ohne P/E-Trennung). * = auf Höchsttakt "
            "gedeckelt.",
            kMuted);
    }
    if (const auto cost = background_cost_text(state.readings.tray_cost, state.readings.logical_processors)) {
        wrapped(*cost, kSecondaryText);
    }
    cy += 6;
    cy += paint_chart_grid(p, charts, ix, cy, w, processor_charts()) + 12;
    // The power and its source come from the same sample. Without one the block gets no power and
    // an empty source, but is still painted, since a profile does not depend on a measurement.
    const CpuSample* sample = state.readings.cpu_sample ? &*state.readings.cpu_sample : nullptr;
    cy += paint_cpu_profile_block(p, state.overview.cpu_profile, ix, cy, w,
                                  sample ? sample->package_power_w : std::nullopt,
                                  sample ? std::string_view(sample->power_source) : std::string_view());
    return cy + kDetailsPad - y;
}

// --- disk tile ---------------------------------------------------------------

struct DiskHealth {
    std::string word;  // empty: no disk measured
    Argb colour = kMuted;
};

// Finds the worst health word among the measured drives. Red replaces anything and yellow replaces
// only green, so green, yellow, green gives yellow whatever the order.
DiskHealth disk_health(const std::vector<SmartInfo>& drives) {
    std::optional<std::string_view> worst;
    for (const SmartInfo& d : drives) {
        // A drive without values must not count as green, otherwise an unreadable disk would make
        // the line look good.
        if (!has_values(d)) continue;
        const std::string_view word = health_word(d);
        if (!worst || word == "ROT" || (word == "GELB" && *worst == "GRÜN")) worst = word;
    }
    if (!worst) return {"", kMuted};
    return {std::string(*worst), health_colour(*worst)};
}

// Returns a pointer into the given list, valid only while that list is unchanged, or null if no
// drive has a finite temperature. Of two equally hot drives the first one stays.
const SmartInfo* hottest_drive(const std::vector<SmartInfo>& drives) {
    const SmartInfo* hottest = nullptr;
    for (const SmartInfo& d : drives) {
        if (d.kind != SmartKind::WithTemperature || !std::isfinite(d.temperature_c)) continue;
        if (hottest == nullptr || d.temperature_c > hottest->temperature_c) hottest = &d;
    }
    return hottest;
}

// The stored level goes first so that the tile shows the state of the alarm passes; the thresholds
// decide only until a level is stored for this drive.
int drive_level(const WindowState& state, const SmartInfo& drive) {
    if (const auto level = stored_level(state, drive_sensor(drive))) return *level;
    return direct_level(drive.temperature_c, drive_thresholds(state.readings.thresholds, drive));
}

// Sums the drives that have both a total and a comparison for today. One such drive is enough to
// show the SMART figure; otherwise the estimate from the sample is used. That branch reads the
// sample without a test, so call this only when a sample is present, as the caller does.
std::string written_today_line(const WindowState& state) {
    double sum = 0;
    bool any = false;
    for (const SmartInfo& d : state.readings.smart) {
        if (!has_values(d) || !d.has_written_total || !d.has_written_today || !std::isfinite(d.written_today_gb)) {
            continue;
        }
        sum += d.written_today_gb;
        any = true;
    }
    if (any) return "Heute geschrieben (SMART): " + format_number(sum, 1) + " GB";
    return "Summe (geschätzt): " + written_today_text(state.readings.sample->written_today);
}

void paint_disk_base(Painter& p, const WindowState& state, float x, float y, float v) {
    const float ix = x + 16;
    const float w = v - 32;
    p.text("PLATTEN · SCHREIBEN", ix, y + 16, w, 16, 11, FontKind::Semibold, kMuted);
    p.text("Schreiblast je Laufwerk", ix, y + 36, w, 22, 15, FontKind::Semibold, kText);
    if (!state.readings.sample) {
        p.text("wird gemessen …", ix, y + 70, w, 20, 13, FontKind::Regular, kMuted);
    } else {
        const auto& drives = state.readings.sample->drives;
        // Three rows of 22 start at 66, 88 and 110 and end at 130, above the summary at 140; a
        // fourth drive would overlap it.
        for (std::size_t d = 0; d < drives.size() && d < 3; ++d) {
            const float ry = y + 66 + 22 * static_cast<float>(d);
            const auto rate = finite(drives[d].write_mb_s);
            p.text(std::string(1, drives[d].letter) + ":", ix, ry, 28, 20, 13, FontKind::Semibold, kSecondaryText);
            // The bar is full at 200 MB/s, so 50 MB/s fills a quarter. Its width leaves 28 for the
            // drive letter, 110 for the rate and a gap of 8 before it; in a very narrow tile it
            // drops to zero rather than below.
            p.progress_bar(ix + 28, ry + 6, std::max(0.0f, w - 146), rate.value_or(0) / 200, kAccent);
            p.text(format_number(rate, 1) + " MB/s", ix + w - 110, ry, 110, 20, 13, FontKind::Regular, kText,
                   Align::Far);
        }
        p.wrapped_text(written_today_line(state), ix, y + 140, w, 10.5f, FontKind::Regular, kSecondaryText);
    }
    const DiskHealth health = disk_health(state.readings.smart);
    std::string temperature = "SSD-Temperatur –";
    Argb temperature_colour = kMuted;
    const SmartInfo* hottest = hottest_drive(state.readings.smart);
    if (hottest != nullptr) {
        temperature = "SSD-Temperatur " + format_number(hottest->temperature_c, 0) + " °C";
        temperature_colour = level_colour(drive_level(state, *hottest));
    }
    // The temperature takes the width it needs but leaves at least 80 of the line. The health text
    // gets the rest less 18, which holds the dot drawn 12 left of the temperature.
    const float temp_w = std::min(p.measure_width(temperature, 10.5f, FontKind::Semibold) + 2, w - 80);
    const float health_room = w - temp_w - 18;
    // Both forms are kept as named strings because the line chosen below is only a view into one
    // of them; temporaries would be gone before the text is drawn.
    const std::string word_line = "SSD-Zustand: " + health.word;
    const std::string short_word_line = "SSD: " + health.word;
    const std::string_view health_line =
        health.word.empty()
            ? first_fitting(
                  p, {"SSD-Zustand: keine Messung (siehe Details)", "SSD-Zustand: keine Messung", "SSD: keine Messung"},
                  health_room, 10.5f, FontKind::Semibold)
            : first_fitting(p, {word_line, short_word_line}, health_room, 10.5f, FontKind::Semibold);
    p.text(health_line, ix, y + 186, health_room, 18, 10.5f, FontKind::Semibold, health.colour);
    p.text(temperature, ix + w - temp_w, y + 186, temp_w, 18, 10.5f, FontKind::Semibold, temperature_colour,
           Align::Far);
    if (hottest != nullptr) p.fill_circle(ix + w - temp_w - 12, y + 191, 8, temperature_colour);
    details_button(p, state, disk_section(state), x, y, v);
}

std::string top_writers(const SystemSample& sample) {
    std::vector<std::string> parts;
    for (const ProcessWrite& writer : sample.top_writers) {
        parts.push_back(writer.name + " " + format_number(finite(writer.write_mb_s), 1) + " MB/s");
    }
    return parts.empty() ? std::string("keine") : join(parts, ", ");
}

// Names where the drive's thresholds come from. An own setting wins over the drive's limits, and
// those count only if the warning limit is above zero and below the critical one: 70 and 80
// qualify, 0 and 80 or 80 and 80 do not.
std::string alarm_source(const WindowState& state, const SmartInfo& d) {
    if (state.readings.thresholds.own_ssd) return "eigene Einstellung";
    if (d.has_limits && d.warning_limit_c > 0 && d.warning_limit_c < d.critical_limit_c) {
        return "Grenze der Platte (SMART)";
    }
    return "Standard, Platte nennt keine Grenze";
}

// Takes the position by value and returns the height of the block, including 6 below it, so the
// caller can stack several drives.
float paint_smart_disk(Painter& p, const WindowState& state, const SmartInfo& d, float ix, float cy, float w) {
    const float top = cy;
    const auto line = [&](std::string_view text, Argb colour, FontKind kind = FontKind::Regular) {
        cy += p.wrapped_text(text, ix, cy, w, 10.5f, kind, colour, kAllLines) + 3;
    };
    const std::string head = d.model + " · " + std::string(connection_text(d.bus_type));
    // The fields further down have no meaning without a measurement, so such a drive ends here
    // with its name and the note, or a plain text if the note is empty.
    if (!has_values(d)) {
        line(head, kSecondaryText, FontKind::Semibold);
        line(d.note.empty() ? std::string("keine Werte") : d.note, kMuted);
        return cy - top + 6;
    }
    const std::string_view word = health_word(d);
    line(head + "  " + std::string(word), health_colour(word), FontKind::Semibold);
    // The total and today's amount are tested separately: a drive can know its total while there
    // is nothing to compare it with for today.
    line(std::to_string(d.percent_used) + " % verbraucht · " +
             (d.has_written_total ? format_number(d.tb_written, 1) + " TB geschrieben" : "TB geschrieben –") + " · " +
             (d.has_written_today ? "heute " + format_number(d.written_today_gb, 1) + " GB"
                                  : "heute ? (kein Vergleich)"),
         kSecondaryText);
    const std::string temperature =
        d.kind == SmartKind::WithTemperature ? format_number(d.temperature_c, 0) + " °C" : "– °C";
    line(temperature + " · " + std::to_string(d.power_on_hours) + " h Betrieb · " + std::to_string(d.unsafe_shutdowns) +
             " unsichere Abschaltungen · Fehler " + std::to_string(d.media_errors),
         kSecondaryText);
    if (const DriveAlarm alarm = drive_alarm(d); alarm.level != SmartAlarmLevel::None) line(alarm.text, kWarning);
    if (d.kind == SmartKind::WithTemperature) {
        const ThresholdPair t = drive_thresholds(state.readings.thresholds, d);
        // Uses the same function as the tile's base, so the word and colour here match the
        // temperature shown there for the same drive.
        const int level = drive_level(state, d);
        line("Temperatur-Alarm " + std::string(level_word(level)) + ": gelb ab " + format_number(t.yellow, 0) +
                 " °C, rot ab " + format_number(t.red, 0) + " °C (" + alarm_source(state, d) +
                 ") · Messung alle 15 min",
             level_colour(level));
    }
    return cy - top + 6;
}

float paint_disk_details(Painter& p, const WindowState& state, float x, float y, float v, const ChartView& charts) {
    const float ix = x + 16;
    const float w = v - 32;
    float cy = y + 12;
    p.line(ix, y, ix + w, y, kOutline, 1);
    const auto wrapped = [&](std::string_view text, Argb colour) {
        cy += p.wrapped_text(text, ix, cy, w, 10.5f, FontKind::Regular, colour, kAllLines) + kWrappedGap;
    };
    if (state.readings.sample) {
        const SystemSample& sample = *state.readings.sample;
        wrapped("Top Ein-/Ausgabe (Platte + Netz gemischt): " + top_writers(sample), kSecondaryText);
        const bool wsl = sample.wsl_vm_write_mb_s.has_value();
        wrapped(wsl ? "WSL-VM läuft: ihre Last ist nicht zuordenbar" : "WSL-Anteil: keine VM-Last gemessen", kMuted);
        // Takes the eight characters from position 11, the clock time behind a date of ten
        // characters and a separator. The length test comes first because substr throws when it
        // starts past the end, and a short text would give a cut-off time.
        const std::string time = sample.time.size() >= 19 ? sample.time.substr(11, 8) : std::string("–");
        wrapped("Messung alle 5 s · nur lesen · Stand " + time, kMuted);
    } else {
        wrapped("wird gemessen …", kMuted);
    }
    cy += 6;
    cy += paint_chart_grid(p, charts, ix, cy, w, disk_charts(state)) + 12;
    p.text(first_fitting(p,
                         {"SSD-ZUSTAND (SMART, nur lesen · alle 15 min)", "SSD-ZUSTAND (SMART, nur lesen)",
                          "SSD-ZUSTAND (SMART)"},
                         w, 11, FontKind::Semibold),
           ix, cy, w, 16, 11, FontKind::Semibold, kMuted);
    cy += 20;
    if (state.readings.smart.empty()) {
        wrapped("noch keine SMART-Messung (kommt im Hintergrund)", kMuted);
    }
    // Shows three drives at most, although the health word and the hottest temperature in the base
    // are drawn from the whole list.
    for (std::size_t d = 0; d < state.readings.smart.size() && d < 3; ++d) {
        cy += paint_smart_disk(p, state, state.readings.smart[d], ix, cy, w);
    }
    cy += 8;
    cy += paint_smart_task_button(p, state.readings.smart_task_exists, state.readings.smart_copy_outdated, ix, cy, w);
    return cy + kDetailsPad - 6 - y;
}

// --- grid --------------------------------------------------------------------

float paint_details(Painter& p, WindowState& state, std::size_t section, float x, float y, float v,
                    const ChartView& charts) {
    // Chooses the painter by section number; anything behind the processor is taken as the disks.
    // paint_base below must keep the same order, or a tile would open with another tile's details.
    if (section < state.cards.size()) return paint_card_details(p, state, section, x, y, v, charts);
    if (section == processor_section(state)) return paint_processor_details(p, state, x, y, v, charts);
    return paint_disk_details(p, state, x, y, v, charts);
}

void paint_base(Painter& p, const WindowState& state, std::size_t section, float x, float y, float v) {
    if (section < state.cards.size()) return paint_card_base(p, state, section, x, y, v);
    if (section == processor_section(state)) return paint_processor_base(p, state, x, y, v);
    paint_disk_base(p, state, x, y, v);
}

// How far a section is open, from 0 to 1. A section without an animation entry, or with a NaN in
// it, counts as closed, so a tile cannot take on an undefined height.
float expansion(const WindowState& state, std::size_t section) {
    if (section >= state.animation.sections.size()) return 0;
    const float e = state.animation.sections[section].current;
    return std::isnan(e) ? 0.0f : std::clamp(e, 0.0f, 1.0f);
}

// Replaces the cards when none was found and returns where the grid starts, 12 below the panel's
// 120. A stored error text takes the place of the general explanation.
float paint_no_card_panel(Painter& p, const WindowState& state, float y, float r) {
    p.fill_round_rect(24, y, r, 120, 14, kPanel);
    p.outline_round_rect(24, y, r, 120, 14, kOutline);
    p.text("Keine Karte erkannt", 56, y + 24, r - 64, 22, 15, FontKind::Semibold, kText);
    const std::string text = state.card_error.empty() ? "Es wurde keine AMD-Grafikkarte gefunden. Der Taktwerk "
                                                        "funktioniert nur mit AMD-Karten und dem "
                                                        "AMD-Treiber."
                                                      : state.card_error;
    p.wrapped_text(text, 56, y + 52, r - 64, 13, FontKind::Regular, kSecondaryText);
    return y + 132;
}

}  // namespace

std::size_t overview_columns(float width, float viewport_height) {
    // The shape is tested before the width: a viewport 1200 wide and 1500 high gets one column,
    // because 1500 is above 1.2 times 1200, while the same width at 800 high gets three.
    if (viewport_height >= 1.2f * width) return 1;
    if (width >= 1500) return 5;
    if (width >= 1100) return 3;
    if (width >= 700) return 2;
    return 1;
}

// Takes off a margin of 24 on both sides and a gap of 12 between neighbours: 1200 wide with three
// columns gives (1152 - 24) / 3 = 376. paint_overview steps by kTileGap, so the gap has to stay
// the same in both places. At least one column is required.
float overview_column_width(float width, std::size_t columns) {
    const float r = width - 48;
    return (r - 12 * static_cast<float>(columns - 1)) / static_cast<float>(columns);
}

// The details grow in proportion to the opening: at 0.5, details of 400 add 200 to the base
// height.
float tile_height(float details_height, float e) {
    return kTileBaseHeight + details_height * std::clamp(std::isnan(e) ? 0.0f : e, 0.0f, 1.0f);
}

// Gets the height by running the real painter with drawing switched off, so measurement and
// picture cannot drift apart. The former mode is restored rather than cleared, which keeps a
// caller that is itself measuring in that mode. The chart view has no flag to set, so measuring
// does not report charts as shown.
float measure_section_details(Painter& p, WindowState& state, std::size_t section, float column_width) {
    const bool before = p.set_measure_only(true);
    const float height = paint_details(p, state, section, 0, 0, column_width, ChartView{&state.readings.history});
    p.set_measure_only(before);
    return height;
}

float paint_overview(Painter& p, WindowState& state, float y, float width) {
    const std::size_t columns = overview_columns(width, state.scrolling.viewport_height);
    const float v = overview_column_width(width, columns);
    // Without cards the panel only moves the grid down; the processor and disk tiles still follow.
    if (state.cards.empty()) y = paint_no_card_panel(p, state, y, width - 48);
    const std::size_t count = section_count(state.cards.size());
    const ChartView charts{&state.readings.history, state.scrolling.offset, state.scrolling.viewport_height,
                           &state.readings.history_shown};
    for (std::size_t first = 0; first < count; first += columns) {
        const std::size_t last = std::min(count, first + columns);
        std::vector<float> details(last - first);
        float row_height = kTileBaseHeight;
        for (std::size_t s = first; s < last; ++s) {
            details[s - first] = measure_section_details(p, state, s, v);
            // Tiles in a row share the height of the tallest. Next to an open tile a closed one is
            // therefore drawn just as tall, with free space below its base.
            row_height = std::max(row_height, tile_height(details[s - first], expansion(state, s)));
        }
        for (std::size_t s = first; s < last; ++s) {
            const float x = 24 + static_cast<float>(s - first) * (v + kTileGap);
            p.fill_round_rect(x, y, v, row_height, 14, kPanel);
            p.outline_round_rect(x, y, v, row_height, 14, kOutline);
            // Any free spot of the base toggles the details; the controls drawn
            // later lie on top of it.
            p.add_hit({hit_kind::kSection, 0, s, 0}, {x, y, v, kTileBaseHeight});
            paint_base(p, state, s, x, y, v);
            const float e = expansion(state, s);
            // A closed tile registers no controls and no charts; skipping the painting is what
            // keeps its buttons from being hit.
            if (e <= 0.001f) continue;
            // Remembers how many targets existed before the details, so that just the ones they
            // add can be taken off again.
            const std::size_t hits_before = state.pointer.hits.size();
            // The details are painted at full height even while they slide open; the clip cuts
            // them to the row, so they do not cover the tiles below.
            p.push_clip({x, y + kTileBaseHeight, v, row_height - kTileBaseHeight});
            paint_details(p, state, s, x, y + kTileBaseHeight, v, charts);
            p.pop_clip();
            // A half-open card cannot be clicked by accident.
            if (s < state.cards.size() && e <= 0.95f) {
                // Up to 95 % open the controls are still moving, so the card's new targets are
                // dropped. The minimum makes sure the resize can only shorten the list. The list
                // anchor goes too, as it would point at a place that is still changing.
                state.pointer.hits.resize(std::min(state.pointer.hits.size(), hits_before));
                if (state.overview.card_list_anchor && state.overview.card_list_anchor->card == s)
                    state.overview.card_list_anchor.reset();
            }
        }
        y += row_height + kTileGap;
        // The editors span the full width below the row that holds their tile, and the next row
        // starts after them.
        const float panel_top = y;
        if (state.overview.editor && state.overview.editor->card >= first && state.overview.editor->card < last)
            y += paint_value_editor(p, *state.overview.editor, y, width - 48);
        const std::size_t processor = state.cards.size();
        if (state.overview.cpu_profile.editor && processor >= first && processor < last)
            y += paint_cpu_editor(p, *state.overview.cpu_profile.editor, y, width - 48);
        // Both editors can stand below the same row, and the span then covers them together. It is
        // recorded only when a reveal was asked for, and only if a panel was painted, which shows
        // in the position having moved.
        if (y > panel_top && state.scrolling.reveal_panel) state.scrolling.panel = PanelSpan{panel_top, y - panel_top};
    }
    return y;
}

// Derives the one status shown for a card, in falling priority: loading, failed, held back by a
// lock or another program, and last the comparison with the profile. The tile's head uses the
// label, the details also the longer text.
CardStatusLabel card_status_label(const CardView& view) {
    CardStatusLabel status;
    if (view.status == CardStatus::Loading) {
        status = {"Wird geladen …", kWarning, ""};
    } else if (view.status == CardStatus::Failed) {
        status = {"Fehler", kAlarm, ""};
    } else if (view.lock || view.left_alone) {
        // What the tray holds back outlasts what an action said; both are shown.
        const std::string said = view.status != CardStatus::None ? view.status_text + " – " : "";
        // These two cases return directly because their detail is already complete; the general
        // part below would replace it with the action's text alone.
        if (view.lock) return {"Gesperrt nach Absturz", kAlarm, said + *view.lock, "Gesperrt"};
        return {"Anderes Programm stellt um", kWarning,
                said +
                    "Ein anderes Programm stellt die Karte immer wieder um. Die Überwachung lädt das Profil erst "
                    "wieder, wenn es beendet ist – oder jetzt mit „Wieder laden“.",
                "Umgestellt"};
    } else {
        switch (view.profile.kind) {
            case ProfileStatus::Kind::Matches: status = {"Profil geladen", kGood, ""}; break;
            case ProfileStatus::Kind::Deviates:
                // Carries the number of differing values, so three deviations read "Abweichend
                // (3)".
                status = {"Abweichend (" + std::to_string(view.profile.differing) + ")", kWarning, ""};
                break;
            case ProfileStatus::Kind::Error: status = {"Profil passt nicht", kAlarm, ""}; break;
            case ProfileStatus::Kind::NoProfile: status = {"Noch kein Profil", kMuted, ""}; break;
        }
    }
    // What the last action reported takes precedence over the hint that belongs to the profile
    // state.
    if (view.status != CardStatus::None) {
        status.detail = view.status_text;
    } else if (view.profile.kind == ProfileStatus::Kind::Error) {
        status.detail = view.profile.error;
    } else if (view.profile.kind == ProfileStatus::Kind::NoProfile) {
        status.detail = "„Profil wählen …“ – Adrenalin-Profil exportieren (oben „?“ = Anleitung).";
    }
    return status;
}

// Finds the memory figures of a card, numbered from 1. As soon as one entry has been matched to a
// card, only matches count, and a card without one gets nothing rather than the figures of
// another. Only if no entry is matched does the position decide: card 2 takes entry 1, and number
// 0 or one past the end gives none.
std::optional<GpuMemoryUse> card_memory(const SystemSample& sample, std::size_t card_number) {
    const bool any_matched = std::ranges::any_of(sample.gpu_memory, [](const GpuMemoryUse& m) { return m.matched; });
    if (any_matched) {
        for (const GpuMemoryUse& m : sample.gpu_memory) {
            if (m.matched && m.card_number == card_number) return m;
        }
        return std::nullopt;
    }
    if (card_number >= 1 && card_number <= sample.gpu_memory.size()) return sample.gpu_memory[card_number - 1];
    return std::nullopt;
}

// Strips trademark marks and the "CPU @" part, then tidies the blanks this leaves: "Foo(R)
// Bar(TM) CPU @ 3.00GHz" becomes "Foo Bar 3.00GHz". The result may be empty, which callers cover
// with their own text.
std::string clean_cpu_name(std::string_view name) {
    std::string text(name);
    for (std::string_view drop : {"(R)", "(TM)", "CPU @"}) {
        // After an erase the following text has moved up to the same position, so the search goes
        // on from there without skipping a neighbouring match.
        for (std::size_t at = text.find(drop); at != std::string::npos; at = text.find(drop, at)) {
            text.erase(at, drop.size());
        }
    }
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        // Drops leading blanks and any blank after another, so at most one can be left at the end
        // for the trim below.
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out.push_back(blank ? ' ' : c);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

namespace {

// A target is (re)set when the reading moved or the slot was inactive; a
// slot without a reading goes inactive; a slot showing nothing yet jumps.
bool set_gauge(Animated& g, std::optional<double> value) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    if (!value) {
        // Clearing the current value as well means the next reading appears at once instead of
        // sliding up from an outdated figure.
        g = {nan, nan, false};
        return false;
    }
    const float target = static_cast<float>(*value);
    // An unchanged target is left alone, and so is an animation still on its way to it. False
    // therefore means that no new movement was started, not that the gauge stands still.
    if (!std::isnan(g.target) && std::fabs(target - g.target) <= 0.0001f) return false;
    g.target = target;
    if (std::isnan(g.current)) {
        g.current = target;
        g.animating = false;
        return false;
    }
    // The current value stays where it is and only the target moves: from 60 to 62 the figure sets
    // out at 60, and a change in mid-animation continues from the value shown.
    g.animating = true;
    return true;
}

// Collects a card's slots from two sources that can be missing independently: memory from the
// system sample, the rest from the card's sensors. Slots not filled here stay empty and so go
// inactive. The index counts from 0, hence the added 1 for the memory lookup.
std::array<std::optional<double>, kGaugeSlots> card_readings(const WindowState& state, std::size_t i) {
    std::array<std::optional<double>, kGaugeSlots> r{};
    if (state.readings.sample) {
        if (const auto m = card_memory(*state.readings.sample, i + 1)) {
            r[card_gauge::kVramUsed] = finite(m->dedicated_used_gb);
            r[card_gauge::kSharedUsed] = finite(m->shared_used_gb);
            // The division needs a finite total above zero: 12 of 16 GB gives 0.75, and a total of
            // 0 leaves the slot empty instead of producing infinity.
            if (r[card_gauge::kVramUsed] && std::isfinite(m->dedicated_total_gb) && m->dedicated_total_gb > 0) {
                r[card_gauge::kVramFraction] = *r[card_gauge::kVramUsed] / m->dedicated_total_gb;
            }
        }
    }
    if (const auto& s = state.cards[i].sensors) {
        r[card_gauge::kClock] = reading(s->gfx_clock);
        r[card_gauge::kVramClock] = reading(s->mem_clock);
        r[card_gauge::kEdge] = reading(s->temp_edge);
        r[card_gauge::kFan] = reading(s->fan_percent);
        r[card_gauge::kPower] = reading(s->power);
        r[card_gauge::kHotspot] = reading(s->temp_hotspot);
    }
    return r;
}

std::array<std::optional<double>, kGaugeSlots> processor_readings(const WindowState& state) {
    std::array<std::optional<double>, kGaugeSlots> r{};
    if (!state.readings.sample) return r;
    const SystemSample& s = *state.readings.sample;
    // The first sample's two load percentages are left out and show as unknown, while the other
    // values are taken from it right away.
    if (!s.first) {
        r[cpu_gauge::kTotal] = finite(s.cpu_total_pct);
        r[cpu_gauge::kHighestCore] = finite(s.cpu_max_core_pct);
    }
    r[cpu_gauge::kRamFree] = finite(s.ram_free_gb);
    r[cpu_gauge::kPaging] = finite(s.paging_usage_pct);
    r[cpu_gauge::kCommitUsed] = finite(s.commit_used_gb);
    r[cpu_gauge::kPageOutput] = finite(s.page_output_per_s);
    return r;
}

}  // namespace

// Stores a new processor sample and keeps the reason shown when there is nothing to show. One
// empty sample is tolerated and the second in a row sets the reason; empty, good, empty stays
// below that because a good one resets the count.
void take_cpu_sample(WindowState& state, CpuSample sample) {
    SystemReadings& r = state.readings;
    const bool empty = sample.no_data || sample.processors.empty();
    r.cpu_empty_samples = empty ? r.cpu_empty_samples + 1 : 0;
    if (r.cpu_empty_samples >= 2) {
        // Only this function's own reason is cleared again by a good sample. A different reason
        // stored there survives it.
        r.cpu_unmeasurable = std::string(kCpuNoValuesReason);
    } else if (r.cpu_unmeasurable == kCpuNoValuesReason) {
        r.cpu_unmeasurable.clear();
    }
    // Has to come before the move below, after which the sample's contents can no longer be relied
    // on.
    state.header.cpu_power_w = sample.package_power_w;
    r.cpu_sample = std::move(sample);
}

// Feeds the current readings into the gauge slots and returns whether any of them started to move,
// so the caller knows an animation is due. Call it after new readings or a change in the number of
// cards.
bool update_gauges(WindowState& state) {
    const std::size_t count = section_count(state.cards.size());
    if (state.animation.gauges.size() != count) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        Gauges idle;
        idle.fill({nan, nan, false});
        // Must happen before the slots are indexed below. Entries that already exist keep their
        // values; only added ones start inactive.
        state.animation.gauges.resize(count, idle);
    }
    bool moving = false;
    const auto apply = [&](std::size_t section, const std::array<std::optional<double>, kGaugeSlots>& values) {
        for (std::size_t slot = 0; slot < kGaugeSlots; ++slot) {
            // The call stands left of the "or" on purpose: the other way round, the first moving
            // gauge would short-circuit the rest and they would miss their new targets.
            moving = set_gauge(state.animation.gauges[section][slot], values[slot]) || moving;
        }
    };
    for (std::size_t i = 0; i < state.cards.size(); ++i) apply(i, card_readings(state, i));
    apply(processor_section(state), processor_readings(state));
    return moving;
}

// Ends all movement by jumping to the targets. An inactive slot copies its NaN and so stays
// inactive.
void settle_gauges(WindowState& state) {
    for (Gauges& gauges : state.animation.gauges) {
        for (Animated& g : gauges) {
            g.current = g.target;
            g.animating = false;
        }
    }
}

// Two-second refreshes: 15 without a reading are the tray's 30 s.
constexpr unsigned kHotspotMissLimit = 15;
constexpr unsigned kDriveMissLimit = 2;

void update_hotspot_levels(WindowState& state) {
    std::vector<AlarmReading> readings;
    for (std::size_t i = 0; i < state.cards.size(); ++i) {
        const auto& sensors = state.cards[i].sensors;
        // A card without a hotspot reading is left out of the list instead of getting a substitute
        // value; the pass then sees it as a miss, which is what the limit above counts.
        if (!sensors || !sensors->temp_hotspot) continue;
        // The key is built from the card number counted from 1 and must match the one
        // hotspot_colour looks up, or the stored level would never be found.
        readings.push_back(
            {hotspot_sensor(i + 1), static_cast<double>(*sensors->temp_hotspot), state.readings.thresholds.gpu});
    }
    (void)run_alarm_pass(state.readings.alarm_levels, kGpuSensorGroup, readings, kHotspotMissLimit);
}

// Fills the levels that drive_level reads. It shares the store with the hotspot pass, and the
// group passed along tells the two kinds of sensor apart.
void update_drive_levels(WindowState& state) {
    (void)run_alarm_pass(state.readings.alarm_levels, kSsdSensorGroup,
                         drive_readings(state.readings.smart, state.readings.thresholds), kDriveMissLimit);
}

Argb hotspot_colour(const WindowState& state, std::size_t card_number) {
    // The stored level comes before any look at the sensors, so a card whose reading is briefly
    // missing keeps its colour for as long as the level is stored.
    if (const auto level = stored_level(state, hotspot_sensor(card_number))) return level_colour(level);
    // Guards the index below; card number 0 would otherwise wrap around to a huge one.
    if (card_number < 1 || card_number > state.cards.size()) return kMuted;
    const auto& sensors = state.cards[card_number - 1].sensors;
    if (!sensors || !sensors->temp_hotspot) return kMuted;
    return level_colour(direct_level(*sensors->temp_hotspot, state.readings.thresholds.gpu));
}

// Describes the charts for one card, whose number counts from 1. Only the hotspot chart carries
// thresholds, so only that one can show the limit lines.
std::vector<ChartDescription> card_charts(const WindowState& state, std::size_t n) {
    const auto series = [n](GpuMetric metric) { return gpu_series(n, metric); };
    return {
        {"Hotspot °C", series(GpuMetric::hotspot), "°C", 0, std::string(kNoDataText), state.readings.thresholds.gpu},
        {"Last %", series(GpuMetric::load), "%", 0, "noch keine Daten (Treiber liefert keine Last)"},
        {"Temperatur Kante °C", series(GpuMetric::temp), "°C", 0},
        {"Takt MHz", series(GpuMetric::clock), "MHz", 0},
        {"VRAM GB", series(GpuMetric::vram), "GB", 1},
        {"Leistung W", series(GpuMetric::power), "W", 0},
    };
}

// The temperature has no series at all, so its chart shows the reason in place of a curve.
std::vector<ChartDescription> processor_charts() {
    return {
        {"Temperatur °C", std::nullopt, "°C", 0, "ohne Treiber nicht lesbar – kein CPU-Alarm"},
        {"Last %", kCpuLoadSeries, "%", 0},
        {"Takt GHz", kCpuClockSeries, "GHz", 2},
    };
}

std::vector<ChartDescription> disk_charts(const WindowState& state) {
    std::vector<ChartDescription> charts = {{"Schreiben gesamt MB/s", kSsdWriteSeries, "MB/s", 1}};
    // The history's own letters come first because their order is what the drive series are
    // numbered by. The sample's drives only stand in while the history has none, so the charts can
    // already be titled.
    std::string letters = state.readings.history.drives;
    if (letters.empty() && state.readings.sample) {
        for (const DriveWrite& d : state.readings.sample->drives) {
            if (letters.size() == kHistoryDrives) break;
            letters.push_back(d.letter);
        }
    }
    for (std::size_t i = 0; i < letters.size() && i < kHistoryDrives; ++i) {
        // Drive series count from 1: with the letters C and D, C reads series 1 and D series 2.
        // The loop stops at the number of drives the history has room for, whatever the length of
        // the letter list.
        charts.push_back({"Schreiben " + std::string(1, letters[i]) + ": MB/s", drive_series(i + 1), "MB/s", 1});
    }
    return charts;
}

}  // namespace tw
