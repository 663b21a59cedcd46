/*
 * Loads, edits, checks, stores and draws the settings page. Edits go into a draft kept beside the
 * last saved values, and the difference between the two tells whether something is unsaved. Saving
 * checks the draft, hands a changed copy of the store to the caller's writer and, only once that
 * succeeds, reloads the page and passes thresholds and price on to the rest of the window.
 * Thresholds are addressed by row: 0 and 1 are GPU, 2 and 3 CPU, 4 and 5 SSD, with yellow on the
 * even row and red on the odd one. Painting changes no state and puts these row numbers into the
 * hit targets of its buttons.
 */
#include "gui/settings_page.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/text.h"
#include "gui/hit_kinds.h"
#include "gui/overview_sections.h"
#include "strom/electricity.h"

namespace tw {
namespace {

using namespace palette;

// Both ends can be reached. There is one range for a yellow and red pair, found by row / 2, so the
// two rows of a pair share it.
struct RowRange {
    double low;
    double high;
};
// GPU, CPU, SSD: what a step may reach.
constexpr std::array<RowRange, 3> kRanges = {{{30, 130}, {30, 110}, {30, 100}}};
// Compared after rounding to 4 decimals: 5,00004 becomes 5 and still passes.
constexpr double kMaxPrice = 5;

// Everything from row 4 up lands on the SSD pair, without a range check; step_threshold turns away
// rows that don't exist before it gets here.
ThresholdPair& pair_of(AlarmThresholds& t, std::size_t row) {
    return row < 2 ? t.gpu : row < 4 ? t.cpu : t.ssd;
}
// Returns a reference into t, so a write changes the draft itself. Row 3 is odd and in the second
// pair: the red CPU value.
double& value_of(AlarmThresholds& t, std::size_t row) {
    ThresholdPair& pair = pair_of(t, row);
    return row % 2 == 0 ? pair.yellow : pair.red;
}

// Compares exactly, which suits whole steps: 75 up to 76 and back down is 75 again and counts as
// unchanged.
bool same_pair(const ThresholdPair& a, const ThresholdPair& b) {
    return a.yellow == b.yellow && a.red == b.red;
}

void set_status(WindowState& state, std::string text, StatusMessage::Kind kind) {
    state.settings_page.status = {std::move(text), kind};
}

// The text of the price field as a price: none when empty, else the number
// rounded to 4 decimals, or the error to show.
Result<std::optional<double>> price_from_text(std::string_view field) {
    std::string_view text = trim(field);
    // Trimmed a second time because a space may stand before the sign: "0,32 € " becomes "0,32". A
    // lone "€" becomes empty and so means no price. The sign takes several bytes in UTF-8, hence
    // its size() instead of 1.
    if (text.ends_with("€")) text = trim(text.substr(0, text.size() - std::string_view("€").size()));
    if (text.empty()) return std::optional<double>();
    std::string dotted(text);
    // Lets a price be typed with a comma or a dot; the error text below still quotes what was
    // typed.
    std::replace(dotted.begin(), dotted.end(), ',', '.');
    const std::optional<double> value = parse_decimal(dotted);
    if (!value) return fail("Strompreis „" + std::string(text) + "“ ist keine Zahl (Beispiel 0,3187).");
    // A price that rounds to zero would show every cost as 0,00 €.
    const double rounded = std::round(*value * 10000) / 10000;
    // 0,00004 becomes round(0.4) / 10000 = 0 and is refused here, like a negative price.
    if (!std::isfinite(rounded) || rounded <= 0) return fail("Strompreis muss größer als 0 sein (leer = kein €).");
    if (rounded > kMaxPrice) {
        return fail("Strompreis " + format_price(rounded) + " € je kWh ist unplausibel hoch (höchstens " +
                    format_price(kMaxPrice) + ").");
    }
    return std::optional<double>(rounded);
}

// Equal values are refused too, as yellow would have no range of its own. The SSD pair counts only
// while own thresholds are on; otherwise saving removes its keys and the values don't matter. The
// first pair that fails gives the message.
Status check_order(const AlarmThresholds& t) {
    if (t.gpu.yellow >= t.gpu.red) return fail("GPU: Gelb muss unter Rot liegen.");
    if (t.cpu.yellow >= t.cpu.red) return fail("CPU: Gelb muss unter Rot liegen.");
    if (t.own_ssd && t.ssd.yellow >= t.ssd.red) return fail("SSD: Gelb muss unter Rot liegen.");
    return {};
}

// What a reset removes. A key that save_settings_page writes has to be listed here as well, or its
// value would survive the reset.
constexpr std::array<const char*, 7> kPageKeys = {"ALARM_GPU_GELB", "ALARM_GPU_ROT", "ALARM_CPU_GELB", "ALARM_CPU_ROT",
                                                  "ALARM_SSD_GELB", "ALARM_SSD_ROT", "STROMPREIS"};

// After a write: the window colours with the new thresholds at once.
void take_store(WindowState& state, const SettingsStore& store) {
    // Has to come first: the next two lines copy from the draft that it refills.
    load_settings_page(state, store);
    state.readings.thresholds = state.settings_page.draft.thresholds;
    state.header.price_per_kwh = state.settings_page.draft.price;
    // Recalculated after the thresholds were replaced, so that the colours don't wait for the next
    // reading.
    update_hotspot_levels(state);
    update_drive_levels(state);
}

}  // namespace

// Draft and saved values become equal, so unsaved edits are dropped, price input ends and the
// message disappears. Thresholds and price in use elsewhere in the window are not touched;
// take_store does that after a write.
void load_settings_page(WindowState& state, const SettingsStore& store) {
    SettingsDraft draft;
    draft.thresholds = load_thresholds(store);
    draft.price = electricity_price(store);
    // Without a price the text stays empty, the same form that price_from_text reads as no price.
    if (draft.price) draft.price_text = format_price(*draft.price);
    state.settings_page.draft = draft;
    state.settings_page.saved = draft;
    state.settings_page.editing_price = false;
    state.settings_page.status = {};
}

// The SSD pair is compared only while own thresholds are on, so values left over after
// use_disk_limits don't count as a change. The price also counts by its text, because clearing the
// field changes the text and leaves the number alone until saving.
bool settings_unsaved(const WindowState& state) {
    const SettingsDraft& now = state.settings_page.draft;
    const SettingsDraft& saved = state.settings_page.saved;
    const AlarmThresholds& a = now.thresholds;
    const AlarmThresholds& b = saved.thresholds;
    return !same_pair(a.gpu, b.gpu) || !same_pair(a.cpu, b.cpu) || a.own_ssd != b.own_ssd ||
           (a.own_ssd && !same_pair(a.ssd, b.ssd)) || now.price != saved.price || now.price_text != saved.price_text;
}

// Takes the first drive whose limits make sense, with a warning above zero and below critical.
// Drives without such a pair are passed over; if none has one, or the list is empty, the built-in
// SSD defaults apply.
ThresholdPair shown_disk_limits(const std::vector<SmartInfo>& drives) {
    for (const SmartInfo& drive : drives) {
        if (drive.has_limits && drive.warning_limit_c > 0 && drive.warning_limit_c < drive.critical_limit_c)
            return {drive.warning_limit_c, drive.critical_limit_c};
    }
    return AlarmThresholds{}.ssd;
}

void step_threshold(WindowState& state, std::size_t row, bool up) {
    if (row >= kThresholdRows) return;
    AlarmThresholds& t = state.settings_page.draft.thresholds;
    // The first step on an SSD row takes over both limits on display before it switches to own
    // thresholds. With 75 and 85 shown, "+" on yellow gives 76 and 85, so the untouched row
    // doesn't jump.
    if (row >= 4 && !t.own_ssd) {
        t.ssd = shown_disk_limits(state.readings.smart);
        t.own_ssd = true;
    }
    const RowRange range = kRanges[row / 2];
    double& value = value_of(t, row);
    // At the end of the range a step has no effect: GPU red stays at 130. Yellow may pass red
    // here; check_order refuses that when saving.
    value = std::clamp(value + (up ? 1.0 : -1.0), range.low, range.high);
    // An earlier message, such as a failed check, spoke of values that have now changed.
    state.settings_page.status = {};
}

// Turns off the flag and leaves the pair in the draft. The old numbers don't come back, since the
// next step on an SSD row overwrites them with the limits on display.
void use_disk_limits(WindowState& state) {
    state.settings_page.draft.thresholds.own_ssd = false;
    state.settings_page.status = {};
}

// Empties the text alone; the stored price stays in force until the page is saved.
void clear_price(WindowState& state) {
    state.settings_page.draft.price_text.clear();
    set_status(state, "Strompreis geleert – „Übernehmen“ speichert: dann kein €-Betrag.", StatusMessage::Kind::Neutral);
}

// Works on its own copy of the store, so a failed check or write leaves the caller's store as it
// was. The draft also stays after an error, and the entry can be corrected instead of typed again.
void save_settings_page(WindowState& state, SettingsStore store, const SettingsWriter& write) {
    state.settings_page.editing_price = false;
    const auto price = price_from_text(state.settings_page.draft.price_text);
    if (!price) return set_status(state, price.error(), StatusMessage::Kind::Error);
    const AlarmThresholds& t = state.settings_page.draft.thresholds;
    if (const Status order = check_order(t); !order)
        return set_status(state, order.error(), StatusMessage::Kind::Error);

    // Nothing is set before all checks have passed. Keys that don't belong to this page stay in
    // the copy and are written back with it.
    store.set("ALARM_GPU_GELB", format_shortest(t.gpu.yellow));
    store.set("ALARM_GPU_ROT", format_shortest(t.gpu.red));
    store.set("ALARM_CPU_GELB", format_shortest(t.cpu.yellow));
    store.set("ALARM_CPU_ROT", format_shortest(t.cpu.red));
    if (t.own_ssd) {
        store.set("ALARM_SSD_GELB", format_shortest(t.ssd.yellow));
        store.set("ALARM_SSD_ROT", format_shortest(t.ssd.red));
    } else {
        // Removed and not just skipped, because the store may still hold an own pair from an
        // earlier save.
        store.remove("ALARM_SSD_GELB");
        store.remove("ALARM_SSD_ROT");
    }
    // Two layers: the outer result was checked above, *price asks whether there is a price at all,
    // and **price is the number.
    if (*price) {
        store.set("STROMPREIS", format_price(**price));
    } else {
        store.remove("STROMPREIS");
    }
    // Written before the window takes anything over, so a failed write leaves colours and costs at
    // the old values.
    if (const Status written = write(store); !written) {
        return set_status(state, "Nicht gespeichert: " + written.error(), StatusMessage::Kind::Error);
    }
    take_store(state, store);
    // Only after take_store, since reloading the page clears the status.
    set_status(state,
               "Gespeichert. Das Fenster zeigt die neuen Werte sofort, der Tray ab seinem nächsten Takt (höchstens "
               "30 s).",
               StatusMessage::Kind::Success);
}

// Needs no check of the draft, because it removes the keys instead of writing values; even a draft
// with yellow above red can be reset. After a failed write the draft stays as it was.
void reset_settings_page(WindowState& state, SettingsStore store, const SettingsWriter& write) {
    for (const char* key : kPageKeys) store.remove(key);
    if (const Status written = write(store); !written) {
        return set_status(state, "Nicht gespeichert: " + written.error(), StatusMessage::Kind::Error);
    }
    take_store(state, store);
    set_status(state, "Werkseinstellung gespeichert.", StatusMessage::Kind::Success);
}

namespace {

constexpr float kLeft = 40;

void heading(Painter& p, std::string_view text, float y, float width) {
    p.text(text, kLeft, y, width, 16, 11, FontKind::Semibold, kMuted);
}

// The controls hang on the column b: minus at b + 40, the number at b + 96, plus at b + 184, the
// unit from b + 240. The hit target carries 0 for minus or 1 for plus, then the row. Without own
// thresholds the number is drawn dimmer.
void threshold_row(Painter& p, std::string_view label, std::size_t row, double value, bool own, float b, float y,
                   float right) {
    p.text(label, kLeft, y, b - 8, 30, 13, FontKind::Regular, kText);
    p.button(b + 40, y, 48, 30, "−", ButtonStyle::Normal, true, {hit_kind::kThresholdStep, 0, row});
    // Rounded for display only; a step works on the exact value, so 74.5 shows as 75 and goes to
    // 75.5.
    p.text(format_number(std::round(value), 0), b + 96, y, 80, 30, 19, FontKind::Semibold, own ? kText : kSecondaryText,
           Align::Center);
    p.button(b + 184, y, 48, 30, "+", ButtonStyle::Normal, true, {hit_kind::kThresholdStep, 1, row});
    // At least 20 remains, because paint_settings_page keeps b at right - 260 or less. A panel 400
    // wide has right = 408 and b = 148, which leaves 408 - 388 = 20 and thus the short unit.
    const float unit_room = right - (b + 240);
    p.text(own ? "°C" : first_fitting(p, {"°C · Grenze der Platte", "°C"}, unit_room, 11, FontKind::Regular), b + 240,
           y, unit_room, 30, 11, FontKind::Regular, kMuted);
}

// A heading and the yellow and red rows of one pair; returns the y of the red row.
float threshold_pair(Painter& p, std::string_view title, std::size_t first_row, const ThresholdPair& pair, bool own,
                     float b, float y, float width) {
    heading(p, title, y, width);
    threshold_row(p, "Gelb ab", first_row, pair.yellow, own, b, y + 22, kLeft + width);
    threshold_row(p, "Rot ab", first_row + 1, pair.red, own, b, y + 56, kLeft + width);
    // The red row is 30 high and not included, so the callers add 42 or 38 and get a gap of 12 or
    // 8 below it.
    return y + 56;
}

void price_row(Painter& p, const WindowState& state, float b, float y) {
    p.text(first_fitting(p, {"€ je kWh (leer = kein €)", "€ je kWh"}, b - 8, 13, FontKind::Regular), kLeft, y, b - 8,
           36, 13, FontKind::Regular, kText);
    const HitTarget target{hit_kind::kPriceField};
    const float x = b + 40;
    const bool input = state.settings_page.editing_price;
    p.fill_round_rect(x, y, 160, 36, 8, input || p.hovered(target) ? kHover : kButton);
    p.outline_round_rect(x, y, 160, 36, 8, input ? kAccent : kOutline);
    const std::string& text = state.settings_page.draft.price_text;
    if (text.empty()) {
        p.text("leer = kein €", x + 12, y, 136, 36, 13, FontKind::Regular, kMuted);
    } else {
        p.text(text, x + 12, y, 136, 36, 13, FontKind::Semibold, kText);
    }
    if (input) {
        // Measured with the size and font the text is drawn in, otherwise the caret would drift
        // away from it. It stands behind the last character; in an empty field it stands at the
        // start.
        const float caret_x = x + 12 + (text.empty() ? 0 : p.measure_width(text, 13, FontKind::Semibold)) + 2;
        p.line(caret_x, y + 8, caret_x, y + 28, kAccent, 1);
    }
    // The same rectangle as the drawn box, so the whole field reacts and not just its text.
    p.add_hit(target, {x, y, 160, 36});
    p.text("€", x + 168, y, 40, 36, 11, FontKind::Regular, kMuted);
}

Argb status_colour(StatusMessage::Kind kind) {
    switch (kind) {
        case StatusMessage::Kind::Error: return kAlarm;
        case StatusMessage::Kind::Success: return kGood;
        case StatusMessage::Kind::Neutral: break;
    }
    return kSecondaryText;
}

}  // namespace

// Works downwards with a running y, since wrapped texts take a different height at each width. The
// result is the height used from top on, not a position.
float paint_settings_page(Painter& p, const WindowState& state, float top, float panel_w) {
    const float right = panel_w + 8;  // the panel's inner right edge
    const float width = right - kLeft;
    // In a narrow panel the label column gives way, so that the controls and
    // their "°C" stay inside.
    const float b = std::min({0.4f * panel_w, 220.0f, right - 260});
    const AlarmThresholds& t = state.settings_page.draft.thresholds;

    float y = top + 16;
    y = threshold_pair(p, "GPU-HOTSPOT (AMD-Grenze 110 °C)", 0, t.gpu, true, b, y, width) + 42;
    y = threshold_pair(p, "CPU (Intel TjMax 100 °C)", 2, t.cpu, true, b, y, width) + 38;
    y += p.wrapped_text("CPU-Temperatur: – (ohne Treiber nicht lesbar – kein CPU-Alarm)", kLeft, y, width, 10.5f,
                        FontKind::Regular, kMuted, kAllLines) +
         18;

    // The same source that step_threshold starts from, so the first step continues from the number
    // on display.
    const ThresholdPair ssd = t.own_ssd ? t.ssd : shown_disk_limits(state.readings.smart);
    y = threshold_pair(p, "SSD (SMART-Temperatur)", 4, ssd, t.own_ssd, b, y, width) + 38;
    if (t.own_ssd) {
        const float text_w = width - 170 - 16;
        const float used = p.wrapped_text(
            "Eigene Schwellen für alle Platten. „Grenzen der Platte“ nimmt wieder WCTEMP/CCTEMP aus SMART.", kLeft, y,
            text_w, 10.5f, FontKind::Regular, kMuted, kAllLines);
        p.button(right - 170, y, 170, 30, "Grenzen der Platte", ButtonStyle::Normal, true, {hit_kind::kDiskLimits});
        // Text and button stand side by side, so the taller one decides: at least the 30 of the
        // button, more when the text wraps further.
        y += std::max(used, 30.0f) + 18;
    } else {
        y += p.wrapped_text(
                 "Ohne eigene Einstellung gilt je SSD ihre Warn-/Kritisch-Grenze aus SMART "
                 "(WCTEMP/CCTEMP), ohne sie gelb 70, rot 80 °C. Angezeigt: erste Platte mit Grenze.",
                 kLeft, y, width, 10.5f, FontKind::Regular, kMuted, kAllLines) +
             18;
    }

    heading(p, "STROMPREIS", y, width);
    y += 22;
    price_row(p, state, b, y);
    const FlowButton buttons[] = {
        {"Übernehmen", {hit_kind::kSettingsSave}, ButtonStyle::Primary},
        {"Verwerfen", {hit_kind::kSettingsDiscard}},
        {"Preis leeren", {hit_kind::kPriceClear}},
        {"Werkseinstellung", {hit_kind::kSettingsFactory}},
    };
    // 48 is the price field's 36 and a gap of 12. The buttons may need several rows, so the next y
    // comes from what the flow returns.
    y = paint_button_flow(p, buttons, kLeft, y + 48, right, 36, 40) + 44;

    // The hint and the message share one place, and the height of whichever is drawn goes into the
    // result.
    const float status_h =
        state.settings_page.status.text.empty()
            ? p.wrapped_text(
                  "Gelb und Rot färben Karte und Tray-Symbol; Windows meldet nur einen Wechsel (Hysterese "
                  "3 °C). Enter im Preisfeld übernimmt.",
                  kLeft, y, width, 10.5f, FontKind::Regular, kMuted, kAllLines)
            : p.wrapped_text(state.settings_page.status.text, kLeft, y, width, 10.5f, FontKind::Regular,
                             status_colour(state.settings_page.status.kind), kAllLines);
    return y + status_h + 8 - top;
}

}  // namespace tw
