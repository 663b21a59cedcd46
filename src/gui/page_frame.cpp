/*
 * Lays out and paints one frame of the window, from the header through the button row and the
 * current page to the log, with the scroll bar and opened lists on top. paint_page drives it: it
 * empties the hit list and the anchors in the shared WindowState, then each step draws and
 * registers its click areas. Heights flow downwards, since each block starts at the y the one
 * above returned. The total is known only after the log, so clamping the scroll at the start of a
 * frame has to work with an earlier height.
 */
#include "gui/page_frame.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "gui/games_page.h"
#include "gui/hit_kinds.h"
#include "gui/overview_sections.h"
#include "gui/settings_page.h"
#include "strom/electricity.h"

namespace tw {
namespace {

using namespace palette;

const HitTarget kBackToOverview{hit_kind::kPage, static_cast<std::uint8_t>(Page::Overview)};

// An empty value means no reading, which is not the same as 0 W.
struct Power {
    std::optional<double> gpu_w;
    std::optional<double> cpu_w;
};

// Sums the cards that report power and skips the others: readings of 120, none and 80 give 200.
// The sum stays empty when no card has a reading.
Power present_power(const WindowState& state) {
    Power power;
    for (const CardView& view : state.cards) {
        if (view.sensors && view.sensors->power) power.gpu_w = power.gpu_w.value_or(0) + *view.sensors->power;
    }
    power.cpu_w = state.header.cpu_power_w;
    return power;
}

std::string long_power(const Power& p) {
    return power_long_text(p.gpu_w, p.cpu_w);
}

std::string short_power(const Power& p) {
    return power_short_text(p.gpu_w, p.cpu_w);
}

// For values from 0 up: 7 gives "07", 12 gives "12". The date comparison in the subtitle depends
// on this padding.
std::string two_digits(int value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

std::string cards_text(const WindowState& state) {
    const std::size_t n = state.cards.size();
    if (n == 0) return "Keine AMD-Grafikkarte";
    if (n == 1) return "1 AMD-Grafikkarte";
    return std::to_string(n) + " AMD-Grafikkarten";
}

}  // namespace

// Without both a day and a month stamp the figures can't be tied to a date, so there are none. The
// values go in by position and must follow the order of the struct's fields.
std::optional<ElectricityFigures> electricity_figures(const ElectricityCounters& counters) {
    if (counters.tag.empty() || counters.monat.empty()) return std::nullopt;
    return ElectricityFigures{counters.heute_kwh, counters.monat_kwh, counters.tag, counters.monat, counters.zeit};
}

// Returns five lines ordered from the most detail to the least. The order matters: choose_subtitle
// takes the first that fits, and paint_header compares the indices as ranks.
std::vector<std::string> header_subtitle_candidates(const WindowState& state) {
    const Power power = present_power(state);
    std::string long_line;
    std::string third;
    std::string fourth;
    if (state.header.electricity) {
        const ElectricityFigures& e = *state.header.electricity;
        const LocalTime& now = state.now;
        // Built in the form of the counter's day stamp, such as "2025-03-07", and compared as
        // text. Figures stamped with another day or month are dropped, so yesterday's consumption
        // never appears as today's.
        const std::string today_date =
            std::to_string(now.year) + "-" + two_digits(now.month) + "-" + two_digits(now.day);
        const std::string this_month = std::to_string(now.year) + "-" + two_digits(now.month);
        const std::optional<double> today = e.day == today_date ? std::optional<double>(e.today_kwh) : std::nullopt;
        const std::optional<double> month = e.month == this_month ? std::optional<double>(e.month_kwh) : std::nullopt;
        // A missing price or one of zero leaves the cost out altogether. With 0.30 per kWh, 2.5
        // kWh adds 0.75 € in brackets.
        const bool priced = state.header.price_per_kwh && *state.header.price_per_kwh > 0;
        auto cost = [&](const std::optional<double>& kwh) {
            return priced && kwh ? " (" + format_number(*kwh * *state.header.price_per_kwh, 2) + " €)" : std::string();
        };
        auto kwh = [](const std::optional<double>& v) { return v ? format_number(*v, 2) + " kWh" : "–"; };
        // Characters 11 to 15 are the hours and minutes: "2025-03-07T14:05:09" gives "14:05". The
        // length check also keeps substr from throwing on an empty or short stamp.
        const std::string time = e.time.size() < 16 ? "–" : e.time.substr(11, 5);
        long_line = "Strom " + long_power(power) + " · heute " + kwh(today) + cost(today) + " · Monat " + kwh(month) +
                    cost(month) + " · Stand " + time;
        third = "Strom " + short_power(power) + " · heute " + format_number(today, 2) + " · Monat " +
                format_number(month, 2) + " kWh" + cost(month);
        fourth = "Strom " + short_power(power) + " · heute " + format_number(today, 2) + " kWh" + cost(today);
    } else {
        long_line = "Strom " + long_power(power) + " · kWh: Zähler startet mit dem Tray";
        // Repeats of the shortest line are harmless here, as the first one that fits is taken.
        third = fourth = "Strom " + short_power(power);
    }
    const std::string first = cards_text(state) + " · " + (state.mock ? "Vorschau mit Attrappen-Daten" : long_line);
    return {first, long_line, third, fourth, "Strom " + short_power(power)};
}

// Empty when not even the shortest line fits. The size and font measured here must match those
// paint_header draws the subtitle with.
std::optional<std::size_t> choose_subtitle(Painter& painter, const std::vector<std::string>& candidates, float width) {
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (painter.measure_width(candidates[i], 12, FontKind::Regular) <= width) return i;
    }
    return std::nullopt;
}

namespace {

// A page's button, marked while its page shows; a click on it goes back to the overview.
RowButton page_button(std::string label, Page page, const WindowState& state) {
    // The target names the button's own page even while that page shows, so the way back is
    // decided where clicks are handled.
    return {std::move(label),
            {hit_kind::kPage, static_cast<std::uint8_t>(page)},
            state.page == page ? ButtonStyle::Secondary : ButtonStyle::Normal};
}

}  // namespace

// Places the buttons from left to right and wraps at the right margin of 24. With w = 300 the
// limit is 276: a button of 100 ends at 124, and a following one of 150 would end at 282, so it
// moves to x = 24, y = 108.
std::vector<RowButton> button_row(Painter& painter, const WindowState& state, float w) {
    const bool has_cards = !state.cards.empty();
    // The check for an empty list keeps the button from offering to close sections before there
    // are any.
    const bool all_open = !state.animation.sections.empty() && all_sections_expanded(state);
    std::vector<RowButton> buttons = {
        {"?", {hit_kind::kHelp}},
        {"Aktualisieren", {hit_kind::kRefresh}},
        {"Vergleichen", {hit_kind::kCompare}, ButtonStyle::Normal, has_cards},
        {"Anwenden …", {hit_kind::kApply}, ButtonStyle::Primary, has_cards},
        {all_open ? "Alle zuklappen" : "Alle Details",
         {hit_kind::kAllDetails},
         all_open ? ButtonStyle::Secondary : ButtonStyle::Normal,
         state.page == Page::Overview},
        page_button("Spiele & Programme", Page::Games, state),
        page_button("Einstellungen", Page::Settings, state),
    };
    float x = 24;
    float y = 64;
    // True only for the first button, which stays in the first row however narrow the window is.
    bool row_empty = true;
    for (RowButton& button : buttons) {
        const float bw = button_width(painter, button.label);
        if (!row_empty && x + bw > w - 24) {
            x = 24;
            y += 44;
        }
        button.rect = {x, y, bw, 36};
        x += bw + 8;
        row_empty = false;
    }
    return buttons;
}

namespace {

// What remains between the icon and the autostart label. With w = 800 and a label of 100 it is
// 532: the text runs from 76 to 608, and the label starts 12 further on at 620.
float subtitle_width(float w, float label_w) {
    return w - 48 - 40 - 12 - label_w - 12 - 44 - 12;
}

// Title, subtitle and autostart label compete for the same width, so the label is settled first
// and the texts are fitted to what it leaves.
void paint_header(Painter& p, const WindowState& state, float w) {
    p.icon(24, 16, 40);
    const float track_x = w - 68;
    const auto label_width = [&](std::string_view label) { return p.measure_width(label, 13, FontKind::Regular); };
    const auto title_room = [&](std::string_view label) {
        return label.empty() ? track_x - 12 - 76 : track_x - 12 - label_width(label) - 12 - 76;
    };
    const std::string with_game = state.header.active_game ? "Taktwerk · aktiv: " + state.header.active_game->name : "";
    // The autostart label takes its short form where the long one would meet
    // the title or cost the subtitle a figure.
    const std::vector<std::string> subtitles = header_subtitle_candidates(state);
    // The rank of the best subtitle beside this label; lower means more detail. When none fits,
    // the list's size ranks behind every real index.
    const auto subtitle_with = [&](std::string_view label) {
        return choose_subtitle(p, subtitles, subtitle_width(w, label_width(label))).value_or(subtitles.size());
    };
    const float full_title_w = p.measure_width(with_game.empty() ? "Taktwerk" : with_game, 22, FontKind::Semibold);
    std::string_view label = kAutostartLabel;
    if (full_title_w > title_room(label) || subtitle_with(kAutostartShortLabel) < subtitle_with(kAutostartLabel)) {
        label = kAutostartShortLabel;
    }
    // A game's name may end in "…" but keeps a few of its letters, or the
    // title shows none of it; the label gives way only to "Taktwerk" itself.
    const bool room_for_game =
        !with_game.empty() && p.measure_width("Taktwerk · aktiv: …", 22, FontKind::Semibold) + 40 <= title_room(label);
    const std::string title = room_for_game ? with_game : "Taktwerk";
    // The label goes only when the bare name doesn't fit beside it. This must happen before
    // label_w is taken, so that title and subtitle gain the freed room; the switch itself stays.
    if (!room_for_game && p.measure_width(title, 22, FontKind::Semibold) > title_room(label)) label = {};
    const float label_w = label.empty() ? 0 : label_width(label);
    const float label_x = track_x - 12 - label_w;
    p.text(title, 76, 14, title_room(label), 30, 22, FontKind::Semibold, kText);

    const float subtitle_w = subtitle_width(w, label_w);
    // Chosen again because the final label may leave a different width. If nothing fits, the line
    // stays blank.
    if (const auto chosen = choose_subtitle(p, subtitles, subtitle_w)) {
        p.text(subtitles[*chosen], 76, 42, subtitle_w, 18, 12, FontKind::Regular, kSecondaryText);
    }

    const HitTarget target{hit_kind::kAutostart};
    p.text(label, label_x, 20, label_w, 24, 13, FontKind::Regular, kSecondaryText, Align::Far);
    // Any state other than On is drawn as off.
    const bool on = state.header.autostart == AutostartState::On;
    const Argb track = on ? (p.hovered(target) ? kAccentHover : kAccent) : kSwitchOff;
    p.fill_round_rect(track_x, 20, 44, 24, 12, track);
    p.fill_circle(track_x + (on ? 24 : 4), 24, 16, kKnob);
    // Label and switch form one click area. Without a label it shrinks to the switch and the 12
    // before it.
    p.add_hit(target, {label_x, 20, label_w + 12 + 44, 24});
}

// Returns the top of the last row, not its bottom. It depends on how often the row wrapped, and
// paint_page places the content from it.
float paint_buttons(Painter& p, const WindowState& state, float w) {
    float last_row_y = 64;
    for (const RowButton& b : button_row(p, state, w)) {
        p.button(b.rect.x, b.rect.y, b.rect.width, b.rect.height, b.label, b.style, b.enabled, b.target);
        last_row_y = b.rect.y;
    }
    return last_row_y;
}

// Any page other than Games ends up at the settings, so this is meant for calls where the overview
// is not showing.
float paint_page_content(Painter& p, WindowState& state, float y, float panel_w) {
    if (state.page == Page::Games) return paint_games_page(p, state, y, panel_w);
    return paint_settings_page(p, state, y, panel_w);
}

float paint_page_heading(Painter& p, const WindowState& state, float y, float panel_w) {
    if (state.page == Page::Games) {
        const bool active = state.header.active_game.has_value();
        return p.section_heading(y, panel_w, "Spiele & Programme",
                                 active ? "aktiv: " + state.header.active_game->name : "Kein Spiel aktiv – Grundprofil",
                                 active ? kPaleAccent : kMuted, kBackToOverview);
    }
    if (settings_unsaved(state)) {
        return p.section_heading(y, panel_w, "Einstellungen", "Ungespeicherte Änderungen", kWarning, kBackToOverview);
    }
    return p.section_heading(y, panel_w, "Einstellungen", "Temperatur-Alarm und Strompreis", kMuted, kBackToOverview);
}

// The panel's background must be drawn before its content but needs the content's height, so
// heading and content run twice: first only measured, then painted. Both runs must lay out alike,
// or the frame won't match what it holds. The result includes the gap of 12 to the log.
float paint_page_panel(Painter& p, WindowState& state, float y, float panel_w) {
    const bool before = p.set_measure_only(true);
    const float heading_h = paint_page_heading(p, state, y, panel_w);
    const float content_height = paint_page_content(p, state, y + heading_h, panel_w);
    // Puts back the earlier setting rather than false, so a caller that is itself measuring keeps
    // doing so.
    p.set_measure_only(before);
    p.fill_round_rect(24, y, panel_w, content_height + heading_h, 14, kPanel);
    p.outline_round_rect(24, y, panel_w, content_height + heading_h, 14, kOutline);
    paint_page_heading(p, state, y, panel_w);
    p.line(40, y + heading_h, panel_w + 8, y + heading_h, kOutline, 1);
    paint_page_content(p, state, y + heading_h, panel_w);
    return y + content_height + heading_h + 12;
}

// The header takes 44; opened, the log adds 210 for its lines, 254 in all. Only the closed panel
// lights up under the pointer.
float paint_log(Painter& p, WindowState& state, float y, float panel_w) {
    LogPanel& log = state.overview.log;
    const HitTarget header{hit_kind::kLogHeader};
    const float height = log.expanded ? 254 : 44;
    const bool hovered = !log.expanded && p.hovered(header);
    p.fill_round_rect(24, y, panel_w, height, 14, hovered ? kHover : kPanel);
    p.outline_round_rect(24, y, panel_w, height, 14, kOutline);
    p.chevron(48, y + 22, log.expanded, kSecondaryText);
    p.text("Protokoll", 64, y, 120, 44, 13, FontKind::Semibold, kText);
    p.add_hit(header, {24, y, panel_w, 44});
    // The hour of history leaves the window from here, beside what it did.
    const std::string_view save =
        first_fitting(p, {"Verlauf speichern …", "Verlauf …"}, panel_w / 3 - 28, 13, FontKind::Semibold);
    const float save_w = p.measure_width(save, 13, FontKind::Semibold) + 28;
    const float save_x = 24 + panel_w - 8 - save_w;
    p.button(save_x, y + 6, save_w, 32, save, ButtonStyle::Secondary, true, {hit_kind::kSaveHistory});
    if (!log.expanded) {
        // Closed, the log previews its first line that isn't blank, ending 8 before the save
        // button. Returning here leaves wheel_rect unset, so a closed log offers no area for the
        // wheel.
        for (std::string_view line : split_lines(log.text)) {
            if (trim(line).empty()) continue;
            p.text(line, 184, y, save_x - 192, 44, 11.5f, FontKind::Regular, kMuted);
            break;
        }
        return y + height;
    }
    p.line(40, y + 44, panel_w + 8, y + 44, kOutline, 1);
    const LogWindow window = log_window(log.text, log.first_line);
    // Written back so that the stored position is the one actually shown.
    log.first_line = window.first;
    // The lines start 4 below the clip's top; twelve of 16 each end at y + 244, inside the clip's
    // end at y + 250.
    p.push_clip({40, y + 48, panel_w - 32, 202});
    for (std::size_t i = 0; i < window.lines.size(); ++i) {
        p.text(window.lines[i], 48, y + 52 + 16 * static_cast<float>(i), panel_w - 48, 16, 11.5f, FontKind::Mono,
               kSecondaryText);
    }
    p.pop_clip();
    log.wheel_rect = LayoutRect{24, y + 44, panel_w, 210};
    return y + height;
}

}  // namespace

// Needs an anchor laid down in this same frame, because paint_page clears it beforehand. The
// card's index is checked too, as an open list may refer to a card that is no longer in the list.
void paint_card_list(Painter& p, const WindowState& state) {
    if (!state.overview.open_card_list || !state.overview.card_list_anchor) return;
    const ListAnchor& anchor = *state.overview.card_list_anchor;
    if (anchor.card != *state.overview.open_card_list || anchor.card >= state.cards.size()) return;
    const CardView& view = state.cards[anchor.card];
    // Covers the page and is registered ahead of the entries, so a click beside the list has a
    // target of its own.
    p.add_hit({hit_kind::kListCatcher}, {0, 0, 100000, 100000});
    const float x = anchor.x;
    const float y = anchor.y + 40;
    // Entry 0 stands for no profile, so entry i shows profiles[i - 1], and view.assigned counts
    // the same way. Three profiles make four entries and a box 4 × 32 + 8 = 136 high.
    const std::size_t entries = view.profiles.size() + 1;
    p.fill_round_rect(x, y, anchor.width, static_cast<float>(entries) * 32 + 8, 8, kOpenList);
    p.outline_round_rect(x, y, anchor.width, static_cast<float>(entries) * 32 + 8, 8, kAccent);
    for (std::size_t i = 0; i < entries; ++i) {
        const float entry_y = y + 4 + 32 * static_cast<float>(i);
        const HitTarget target{hit_kind::kCardProfileEntry, 0, anchor.card, i};
        const bool chosen = i == view.assigned;
        // Hovering wins over the chosen entry's background, but the text keeps the chosen colour.
        // Entry 0 stays muted even when chosen.
        if (p.hovered(target)) {
            p.fill_round_rect(x + 4, entry_y + 4, anchor.width - 8, 24, 6, kHover);
        } else if (chosen) {
            p.fill_round_rect(x + 4, entry_y + 4, anchor.width - 8, 24, 6, kSelectedEntry);
        }
        const Argb colour = i == 0 ? kMuted : chosen ? kPaleAccent : kText;
        p.text(i == 0 ? std::string_view("(kein Profil)") : std::string_view(view.profiles[i - 1]), x + 14, entry_y,
               anchor.width - 32, 32, 13, FontKind::Regular, colour);
        p.add_hit(target, {x, entry_y, anchor.width, 32});
    }
}

namespace {

void paint_scroll_bar(Painter& p, const WindowState& state, float w) {
    // An excess of up to 1 doesn't count as scrollable, so rounding won't bring up a bar.
    if (state.scrolling.content_height <= state.scrolling.viewport_height + 1) return;
    const float track_h = state.scrolling.viewport_height - 16;
    const Thumb thumb =
        scroll_thumb(state.scrolling.viewport_height, state.scrolling.content_height, state.scrolling.offset, track_h);
    const float saved = p.scroll();
    // The bar belongs to the window, not the page, so it is drawn unscrolled. The offset must be
    // restored for the lists painted after it.
    p.set_scroll(0);
    p.fill_round_rect(w - 10, 8, 6, track_h, 3, kButton);
    p.fill_round_rect(w - 10, thumb.y, 6, thumb.height, 3, kMuted);
    p.set_scroll(saved);
}

}  // namespace

// Takes the size in pixels and divides by the painter's scale; everything below works in those
// scaled units.
void paint_page(Painter& p, WindowState& state, float width_px, float height_px) {
    const float w = width_px / p.scale();
    const float panel_w = w - 48;
    state.pointer.hits.clear();
    state.overview.log.wheel_rect.reset();
    // Anchors, the wheel area and the history flag hold for one frame only. Clearing them keeps
    // something no longer painted from leaving its old position behind.
    state.overview.card_list_anchor.reset();
    state.games_page.slot_anchor.reset();
    state.readings.history_shown = false;
    state.scrolling.viewport_height = height_px / p.scale();
    p.set_hits(&state.pointer.hits, state.pointer.hover);

    p.set_scroll(0);
    p.fill_round_rect(0, 0, w, state.scrolling.viewport_height, 0, kBackground);
    // Applies the stored offset again now that the viewport height is new. It has to come before
    // set_scroll, which reads the offset back from the state.
    scroll_to(state, state.scrolling.offset);
    p.set_scroll(state.scrolling.offset);

    paint_header(p, state, w);
    const float last_row_y = paint_buttons(p, state, w);
    const float t = std::clamp(state.animation.page_switch.current, 0.0f, 1.0f);
    // std::clamp passes NaN through, hence the check. The page slides up as it appears: t = 0.25
    // puts it 9 lower, t = 1 at its place.
    const float slide = std::isnan(t) ? 0.0f : 12 * (1 - t);
    // 36 for the button's height and 12 of gap; with a single row the content rests at 112.
    float y = last_row_y + 48 + slide;
    if (state.page == Page::Overview) {
        y = paint_overview(p, state, y, w);
    } else {
        y = paint_page_panel(p, state, y, panel_w);
    }
    const float log_bottom = paint_log(p, state, y, panel_w);

    // Must be set before the scroll bar, which takes its thumb from it.
    state.scrolling.content_height = log_bottom + 24;
    aim_at_revealed_panel(state);
    paint_scroll_bar(p, state, w);
    // The lists come last so that they cover the page and the log, and their click areas follow
    // all others.
    paint_card_list(p, state);
    paint_slot_list(p, state);
}

}  // namespace tw
