/*
 * Holds the window's behaviour as free functions on one WindowState, with no Win32 calls. Input
 * functions such as wheel, toggle_section and switch_page set offsets or animation targets, and
 * animation_step moves the current values towards them on each tick. Revealing a panel is a loop
 * across paints: reveal_next_panel arms it, a paint records the panel, aim_at_revealed_panel turns
 * that into a target and animation_step glides there. The last part turns the saved text map into
 * expanded sections and a window rectangle, and back.
 */
#include "gui/window_state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

#include "base/text.h"
#include "gui/hit_kinds.h"

namespace tw {

// Two sections follow the cards, for processor and disks, so 3 cards give 5. The section list, the
// gauge sets and the "DETAIL_" keys share this index.
std::size_t section_count(std::size_t card_count) {
    return card_count + 2;
}

namespace {

// The tuple holds references into s, so it serves for a comparison only while s lives.
auto sensor_fields(const GpuSensors& s) {
    return std::tie(s.gfx_clock, s.mem_clock, s.gfx_voltage, s.power, s.fan_percent, s.fan_rpm, s.temp_edge,
                    s.temp_hotspot, s.bus_lanes, s.bus_speed, s.gfx_activity);
}

bool same_values(const std::optional<TuningValues>& a, const std::optional<TuningValues>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || a->values == b->values;
}

}  // namespace

bool update_card(CardView& view, const GpuSensors& sensors, std::optional<TuningValues> values, ProfileStatus profile) {
    // Must be worked out before the stores below replace the old values. A first refresh counts as
    // a change because the view holds no sensors yet.
    const bool changed = !view.sensors || sensor_fields(*view.sensors) != sensor_fields(sensors) ||
                         !same_values(view.values, values) || view.profile != profile;
    view.sensors = sensors;
    view.values = std::move(values);
    view.profile = std::move(profile);
    return changed;
}

std::optional<std::size_t> edit_card_from(std::optional<std::string_view> value, std::size_t card_count) {
    if (!value) return std::nullopt;
    std::string_view digits = *value;
    // from_chars takes no plus sign, so one is removed here. The digit check then refuses "++2",
    // "-1" and blanks.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::size_t n = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // With 3 cards "3" gives index 2, while "0", "4" and a number too large for size_t give none.
    if (error != std::errc() || end != digits.data() + digits.size() || n < 1 || n > card_count) return std::nullopt;
    return n - 1;
}

WindowState make_window_state(std::map<std::string, std::string> ui_state, std::size_t card_count) {
    WindowState state;
    state.ui_state = std::move(ui_state);
    for (std::size_t i = 0; i < section_count(card_count); ++i) {
        const auto found = state.ui_state.find("DETAIL_" + std::to_string(i));
        // Current and target start equal, so a saved section stands open at once instead of
        // gliding. A missing key means collapsed.
        const float value = found != state.ui_state.end() && found->second == "1" ? 1.0f : 0.0f;
        state.animation.sections.push_back({value, value, false});
    }
    // step_value skips a NaN current, so these gauges stay still until a real number is put there.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Gauges idle;
    idle.fill({nan, nan, false});
    state.animation.gauges.assign(section_count(card_count), idle);
    return state;
}

void set_log_lines(WindowState& state, const std::vector<std::string>& lines) {
    state.overview.log.text = join(lines, "\r\n");
    state.overview.log.first_line = 0;
    state.overview.log.expanded = !lines.empty();
}

std::optional<HitTarget> hit_test_client(const WindowState& state, float x_px, float y_px) {
    // Hits lie in layout units of the whole page, so the scale is divided out before the offset is
    // added: y 150 at scale 1.5 and offset 100 becomes 200.
    return hit_test(state.pointer.hits, x_px / state.scale, y_px / state.scale + state.scrolling.offset);
}

std::optional<HitTarget> hover_target(const WindowState& state, float x_px, float y_px) {
    auto hit = hit_test_client(state, x_px, y_px);
    if (hit && hit->kind == hit_kind::kListCatcher && !state.overview.open_card_list) return std::nullopt;
    return hit;
}

float max_scroll(const WindowState& state) {
    // The floor of 0 also keeps the range in scroll_to's clamp valid when the content is shorter
    // than the view.
    return std::max(0.0f, state.scrolling.content_height - state.scrolling.viewport_height);
}

void scroll_to(WindowState& state, float scroll) {
    state.scrolling.offset = std::clamp(scroll, 0.0f, max_scroll(state));
}

void scroll_by(WindowState& state, float delta) {
    scroll_to(state, state.scrolling.offset + delta);
}

bool wheel(WindowState& state, float x_px, float y_px, int wheel_delta) {
    const float x = x_px / state.scale;
    const float y = y_px / state.scale + state.scrolling.offset;
    if (state.overview.log.expanded && state.overview.log.wheel_rect && state.overview.log.wheel_rect->contains(x, y)) {
        const int step = wheel_delta < 0 ? kLogWheelLines : -kLogWheelLines;
        const int moved = std::max(0, state.overview.log.first_line + step);
        const bool changed = moved != state.overview.log.first_line;
        state.overview.log.first_line = moved;
        return changed;
    }
    const float before = state.scrolling.offset;
    // Without this the next glide step would pull the page back to the panel.
    stop_reveal(state);
    // A notch is 120, so a delta of -120 moves the page 48 units down and -60 moves it 24.
    scroll_by(state, static_cast<float>(wheel_delta) / -120.0f * kWheelStep);
    return state.scrolling.offset != before;
}

namespace {

// Covers the share 1 - f of the remaining distance, and snaps to the target once closer than
// 0.001, since the approach alone would hardly ever end.
bool step_value(Animated& value, double f) {
    if (!value.animating || std::isnan(value.current)) return false;
    value.current += (value.target - value.current) * static_cast<float>(1 - f);
    if (std::fabs(value.current - value.target) < 0.001f) {
        value.current = value.target;
        value.animating = false;
    }
    return value.animating;
}

}  // namespace

float reveal_offset(const PanelSpan& panel, float offset, float viewport_height, float max_offset) {
    constexpr float kMargin = 12;
    float target = offset;
    // The top wins when the panel does not fit: in a 600 view a 580 panel needs 604 with both
    // margins, so its top is aligned.
    if (panel.height + 2 * kMargin > viewport_height || panel.top - kMargin < offset) {
        target = panel.top - kMargin;
    } else if (panel.top + panel.height + kMargin > offset + viewport_height) {
        // Scrolls just far enough for the bottom margin: top 700, height 200 and view 600 give
        // 312.
        target = panel.top + panel.height + kMargin - viewport_height;
    }
    return std::clamp(target, 0.0f, std::max(0.0f, max_offset));
}

void reveal_next_panel(WindowState& state) {
    stop_reveal(state);
    state.scrolling.reveal_panel = true;
}

void stop_reveal(WindowState& state) {
    Scrolling& s = state.scrolling;
    s.reveal_panel = false;
    s.panel.reset();
    s.glide_target.reset();
    s.reveal_until_ms.reset();
}

void aim_at_revealed_panel(WindowState& state) {
    Scrolling& s = state.scrolling;
    if (!s.reveal_panel) return;
    // Taking the span out means each paint has to record it anew, so a stale position cannot steer
    // the glide.
    const std::optional<PanelSpan> panel = std::exchange(s.panel, std::nullopt);
    if (!panel) return stop_reveal(state);  // closed again, or on another page
    const float target = reveal_offset(*panel, s.offset, s.viewport_height, max_scroll(state));
    // A section still opening or closing can shift the panel, so the reveal goes on even when the
    // page already stands at the target.
    const bool sections_moving =
        std::ranges::any_of(state.animation.sections, [](const Animated& a) { return a.animating; });
    if (!sections_moving && std::abs(target - s.offset) < 0.5f) {
        s.offset = target;
        return stop_reveal(state);
    }
    s.glide_target = target;
}

namespace {

// The page's glide towards the revealed panel; true while it goes on.
bool glide_step(Scrolling& s, double now_ms, double f) {
    if (!s.reveal_panel) return false;
    // The limit runs from the first step, not from the click, and bounds the glide to one second
    // even if the target keeps moving.
    if (!s.reveal_until_ms) s.reveal_until_ms = now_ms + 1000;
    if (s.glide_target) {
        const bool late = now_ms >= *s.reveal_until_ms;
        s.offset = late ? *s.glide_target : *s.glide_target + (s.offset - *s.glide_target) * static_cast<float>(f);
        if (late || std::abs(*s.glide_target - s.offset) < 0.5f) s.offset = *s.glide_target;
    }
    // Moving until the paint after the last step found the panel in view.
    return true;
}

}  // namespace

bool animation_step(WindowState& state, double now_ms) {
    // The first tick has no predecessor and counts as 16 ms.
    const double elapsed = state.animation.last_tick_ms ? now_ms - *state.animation.last_tick_ms : 16.0;
    state.animation.last_tick_ms = now_ms;
    // The decay depends on elapsed time, not on the number of ticks: 16 ms leaves about 77 % of
    // the distance, and two ticks of 8 ms leave the same. A clock that runs backwards gives f = 1,
    // so nothing moves.
    const double f = std::exp(-std::max(0.0, elapsed) / 60.0);
    bool moving = step_value(state.animation.page_switch, f);
    // The step stands left of the || so that it runs even when something is already moving; the
    // other order would freeze the later values.
    for (Animated& section : state.animation.sections) moving = step_value(section, f) || moving;
    for (Gauges& gauges : state.animation.gauges) {
        for (Animated& gauge : gauges) moving = step_value(gauge, f) || moving;
    }
    return glide_step(state.scrolling, now_ms, f) || moving;
}

bool section_expanded(const WindowState& state, std::size_t section) {
    // The target decides, so a section counts as expanded from the click on, while it is still
    // opening.
    return section < state.animation.sections.size() && state.animation.sections[section].target > 0.5f;
}

bool all_sections_expanded(const WindowState& state) {
    return std::ranges::all_of(state.animation.sections, [](const Animated& a) { return a.target > 0.5f; });
}

void toggle_section(WindowState& state, std::size_t section) {
    if (section >= state.animation.sections.size()) return;
    Animated& value = state.animation.sections[section];
    // Only the target flips. A second click halfway turns the movement round from the current
    // value without a jump.
    value.target = value.target > 0.5f ? 0.0f : 1.0f;
    value.animating = true;
}

void switch_page(WindowState& state, Page page) {
    // Choosing the page already shown leads back to the overview.
    state.page = state.page == page ? Page::Overview : page;
    state.scrolling.offset = 0;
    // Open lists belong to the page being left, so both are closed.
    state.overview.open_card_list.reset();
    state.games_page.open_slot.reset();
    state.animation.page_switch = {0, 1, true};
}

PriceKey price_char(WindowState& state, char32_t ch) {
    std::string& text = state.settings_page.draft.price_text;
    // Backspace, Enter and Escape come before the length check, so a full field can still be
    // shortened, committed or cancelled.
    if (ch == U'\b') {
        if (!text.empty()) text.pop_back();
        return PriceKey::Taken;
    }
    if (ch == U'\r' || ch == U'\n') return PriceKey::Commit;
    if (ch == 0x1B) return PriceKey::Cancel;
    if (text.size() >= 8) return PriceKey::Refused;
    const bool has_separator = text.find(',') != std::string::npos;
    if (ch >= U'0' && ch <= U'9') {
        text.push_back(static_cast<char>(ch));
        return PriceKey::Taken;
    }
    if ((ch == U',' || ch == U'.') && !has_separator) {
        // Either separator is stored as a comma, and only one is accepted: "12.5" becomes "12,5".
        text.push_back(',');
        return PriceKey::Taken;
    }
    return PriceKey::Refused;
}

// Works on its own copy of the map: keys other than the section entries pass through unchanged.
std::map<std::string, std::string> ui_state_to_save(std::map<std::string, std::string> map, const WindowState& state) {
    for (std::size_t i = 0; i < state.animation.sections.size(); ++i) {
        map["DETAIL_" + std::to_string(i)] = section_expanded(state, i) ? "1" : "0";
    }
    return map;
}

// The position is part of the key, so two monitors of equal size stay distinct: "1920x1080@0,0"
// and "1920x1080@1920,0".
std::string monitor_key(const ScreenRect& monitor) {
    return std::to_string(monitor.width) + "x" + std::to_string(monitor.height) + "@" + std::to_string(monitor.x) +
           "," + std::to_string(monitor.y);
}

namespace {

std::optional<ScreenRect> parse_rect(std::string_view text) {
    int values[4] = {};
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string_view part = trim(text.substr(start, comma - start));
        const auto value = parse_int32(part);
        // The count is tested before the store below, so a fifth number is refused instead of
        // written past the array.
        if (!value || count == 4) return std::nullopt;
        values[count++] = *value;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // Needs exactly four numbers, with width and height of at least 100.
    if (count != 4 || values[2] <= 99 || values[3] <= 99) return std::nullopt;
    return ScreenRect{values[0], values[1], values[2], values[3]};
}

// The comparisons are strict, so rectangles that merely share an edge do not meet.
bool meets(const ScreenRect& a, const ScreenRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

std::optional<ScreenRect> saved_placement(const std::map<std::string, std::string>& ui_state,
                                          const std::vector<ScreenRect>& monitors) {
    const auto last = ui_state.find("LETZTER_MONITOR");
    if (last == ui_state.end()) return std::nullopt;
    const auto saved = ui_state.find("FENSTER_" + last->second);
    if (saved == ui_state.end()) return std::nullopt;
    const auto rect = parse_rect(saved->second);
    if (!rect) return std::nullopt;
    // The rectangle is also accepted when the monitor's key has changed, say after a new
    // resolution, as long as it still overlaps some monitor.
    const bool attached = std::ranges::any_of(
        monitors, [&](const ScreenRect& m) { return monitor_key(m) == last->second || meets(m, *rect); });
    return attached ? rect : std::nullopt;
}

void store_placement(std::map<std::string, std::string>& ui_state, const ScreenRect& monitor,
                     const ScreenRect& window) {
    const std::string key = monitor_key(monitor);
    // Written in the order x, y, width, height that parse_rect reads back.
    ui_state["FENSTER_" + key] = std::to_string(window.x) + "," + std::to_string(window.y) + "," +
                                 std::to_string(window.width) + "," + std::to_string(window.height);
    ui_state["LETZTER_MONITOR"] = key;
}

ScreenRect opening_rect(const std::optional<ScreenRect>& requested, int default_width, int default_height,
                        const ScreenRect& work_area, int min_width, int min_height) {
    ScreenRect window = requested.value_or(ScreenRect{0, 0, default_width, default_height});
    // The minimum is applied last and so wins over a smaller work area.
    window.width = std::max(min_width, std::min(window.width, work_area.width));
    window.height = std::max(min_height, std::min(window.height, work_area.height));
    if (!requested) {
        // A 1200 x 820 window in a 1920 x 1040 area at 0,0 opens at 360,110.
        window.x = work_area.x + (work_area.width - window.width) / 2;
        window.y = work_area.y + (work_area.height - window.height) / 2;
    }
    // A window larger than the work area (the minimum size) keeps its top left inside.
    window.x = std::clamp(window.x, work_area.x, std::max(work_area.x, work_area.x + work_area.width - window.width));
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    window.y = std::clamp(window.y, work_area.y, std::max(work_area.y, work_area.y + work_area.height - window.height));
    return window;
}

// The returned lines are views into text, so text has to outlive the result.
LogWindow log_window(std::string_view text, int first_line) {
    std::vector<std::string_view> all = split_lines(text);
    // split_lines keeps the "\r" of "\r\n" out of the line already.
    LogWindow window;
    const int count = static_cast<int>(all.size());
    window.first = std::clamp(first_line, 0, std::max(0, count - 11));
    for (int i = window.first; i < count && i < window.first + 12; ++i) window.lines.push_back(all[i]);
    return window;
}

Thumb scroll_thumb(float viewport, float content, float scroll, float track_height) {
    // The floor of 1 avoids a division by zero for empty content, and the upper limit fills the
    // track when everything fits.
    const float ratio = std::clamp(viewport / std::max(1.0f, content), 0.05f, 1.0f);
    Thumb thumb;
    thumb.height = std::max(28.0f, ratio * track_height);
    const float position = std::clamp(scroll / std::max(1.0f, content - viewport), 0.0f, 1.0f);
    // The thumb travels only the track left beside its own height, starting 8 units down. View
    // 600, content 2400, track 584 and scroll 900 give height 146 and y 227.
    thumb.y = 8 + (track_height - thumb.height) * position;
    return thumb;
}

}  // namespace tw
