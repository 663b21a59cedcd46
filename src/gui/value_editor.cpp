/*
 * Holds the logic and the drawing of the editor for a card's tuning values. open_value_editor
 * merges the profile, the card's readings and the driver's limits into rows; step_row,
 * discard_edits and back_to_profile then change nothing but those rows in memory.
 * apply_value_editor hands start and edited values to write_profile_edit and takes over what the
 * card holds afterwards. Rows are addressed by position throughout, so their order must match
 * editable_value, and row 0 is kept at or below row 1 while stepping. paint_value_editor draws the
 * rows and registers the hit targets that lead back to these functions.
 */
#include "gui/value_editor.h"

#include <algorithm>

#include "base/paths.h"
#include "base/system.h"
#include "base/text.h"
#include "adl/adlx_tuning.h"
#include "gui/hit_kinds.h"
#include "profil/adlx_apply.h"

namespace tw {
namespace {

// The first line serves ordinary rows, the second those with small_steps; the column is the
// editor's step_index.
constexpr std::int32_t kSteps[2][3] = {{1, 10, 50}, {1, 5, 10}};

// The member pointer picks which number of each row is collected, so start and edited values share
// one loop. Positions without a row stay 0.
EditorValues row_values(const ValueEditor& editor, std::int32_t EditorRow::* field) {
    EditorValues values{};
    for (std::size_t i = 0; i < kEditorRows && i < editor.rows.size(); ++i) values[i] = editor.rows[i].*field;
    return values;
}

// Each fan point needs two states, so with five points the ids 0 to 9 must all be present, in
// whatever order. The first fan curve feature found decides; a later one is not looked at.
bool has_full_fan_curve(const AdrenalinProfile& profile) {
    for (const ProfileFeature& feature : profile.features) {
        if (feature.id != profile_feature::kFanCurve) continue;
        for (int state = 0; state < static_cast<int>(2 * kEditableFanPoints); ++state) {
            if (std::ranges::none_of(feature.states, [&](const ProfileState& s) { return s.id == state; }))
                return false;
        }
        return true;
    }
    return false;
}

}  // namespace

Result<ValueEditor> open_value_editor(std::size_t card, const std::string& file,
                                      const Result<AdrenalinProfile>& profile, const std::optional<Werte>& on_card,
                                      const std::optional<TuningLimits>& limits) {
    const auto cannot_read = [&](const std::string& error) {
        return fail("Profil „" + file + "“ lässt sich nicht lesen:\n" + error);
    };
    if (!profile) return cannot_read(profile.error());
    if (!has_full_fan_curve(*profile)) return fail("Das Profil enthält keine vollständige Lüfterkurve (5 Punkte).");
    const auto werte = werte_from_profile(*profile);
    if (!werte) return cannot_read(werte.error());
    const auto from_profile = flatten_werte(*werte);
    if (!from_profile) return fail("Das Profil enthält keine vollständige Lüfterkurve (5 Punkte).");
    // The profile's values go along as the fallback, so gaps in the card's reading are filled
    // value by value.
    const EditorValues from_card = on_card ? read_or(*on_card, *from_profile) : *from_profile;

    ValueEditor editor;
    editor.card = card;
    editor.file = file;
    for (std::size_t i = 0; i < kEditorRows; ++i) {
        const EditableValue shape = editable_value(i);
        // value and start both begin with the card's number, so a fresh editor counts no changes
        // even where the card differs from the profile. In that case "Auf Profil zurück" is
        // enabled from the start.
        EditorRow row{shape.label, shape.unit, from_card[i], from_card[i],     (*from_profile)[i],
                      shape.min,   shape.max,  false,        shape.small_steps};
        const TuningLimit* limit = limits ? limits->at(shape.od8_index) : nullptr;
        // The driver's range replaces the built-in one when its feature is present and the range
        // is not 0 to 0. Otherwise the row keeps the range from editable_value, and limits_known
        // stays false, which limits_text shows as "unbekannt".
        if (limit && limit->feature != 0 && !(limit->min == 0 && limit->max == 0)) {
            row.min = limit->min;
            row.max = limit->max;
            row.limits_known = true;
        }
        editor.rows.push_back(std::move(row));
    }
    return editor;
}

// Row 0 is capped by the current value of row 1, not by its maximum: with an own maximum of 3000
// and row 1 at 2400 the result is 2400. Both rows must exist when row 0 is asked for.
std::int32_t effective_max(const ValueEditor& editor, std::size_t row) {
    const std::int32_t own = editor.rows[row].max;
    return row == 0 ? std::min(own, editor.rows[1].value) : own;
}

std::int32_t step_of(const ValueEditor& editor, std::size_t row) {
    return kSteps[editor.rows[row].small_steps ? 1 : 0][std::min<std::size_t>(editor.step_index, 2)];
}

// Moves a row by one step and stops at the bound instead of refusing a step that is too long: 2390
// plus 50 under a top of 2400 gives 2400. Just the sign of `direction` counts.
bool step_row(ValueEditor& editor, std::size_t row, int direction) {
    if (row >= editor.rows.size() || direction == 0) return false;
    EditorRow& r = editor.rows[row];
    const std::int32_t top = effective_max(editor, row);
    // Row 1 may stand below row 0's minimum, which leaves row 0 no room; std::clamp below also
    // requires that its lower bound is not above the upper one.
    if (top < r.min) return false;
    // A value read from the card may already lie outside the range. Steps further out are refused,
    // while a step back lands inside: 120 with a maximum of 100 and a step of 10 becomes 110 and
    // is clamped to 100.
    if ((direction > 0 && r.value >= top) || (direction < 0 && r.value <= r.min)) return false;
    // Computed in 64 bits, since a value near the end of the 32-bit range could overflow before
    // the clamp.
    const std::int64_t moved = static_cast<std::int64_t>(r.value) + (direction > 0 ? 1 : -1) * step_of(editor, row);
    r.value = static_cast<std::int32_t>(std::clamp<std::int64_t>(moved, r.min, top));
    // Lowering row 1 takes row 0 along: with both at 2400, a step of 50 down on row 1 leaves both
    // at 2350.
    if (row == 1 && editor.rows[0].value > r.value) editor.rows[0].value = r.value;
    editor.message.clear();
    return true;
}

// Returns to what the card held at opening or after the last write, so changed_rows is 0
// afterwards.
void discard_edits(ValueEditor& editor) {
    for (EditorRow& row : editor.rows) row.value = row.start;
    editor.message.clear();
}

// Loads the profile's numbers as edits. Nothing reaches the card yet; rows whose profile value
// differs from start now count as changed and can be applied.
void back_to_profile(ValueEditor& editor) {
    for (EditorRow& row : editor.rows) row.value = row.profile;
    editor.message.clear();
}

std::size_t changed_rows(const ValueEditor& editor) {
    return static_cast<std::size_t>(
        std::ranges::count_if(editor.rows, [](const EditorRow& row) { return row.value != row.start; }));
}

bool differs_from_profile(const ValueEditor& editor) {
    return std::ranges::any_of(editor.rows, [](const EditorRow& row) { return row.value != row.profile; });
}

// Lists each changed row as old and new value. The empty text doubles as the signal for
// editor_apply_action that there is nothing to ask or write.
std::string editor_question(const ValueEditor& editor, std::string_view card_name) {
    std::vector<std::string> lines;
    for (const EditorRow& row : editor.rows) {
        if (row.value == row.start) continue;
        lines.push_back("• " + row.label + ": " + std::to_string(row.start) + " → " + std::to_string(row.value) + " " +
                        std::string(row.unit));
    }
    if (lines.empty()) return {};
    return "Diese Änderungen jetzt auf " + std::string(card_name) + " setzen und im Profil „" + editor.file +
           "“ speichern?\n\n" + join(lines, "\n") +
           "\n\nVorher wird eine Sicherung der Profil-Datei angelegt. Der Treiber prüft jeden Wert gegen seine "
           "Grenzen; bei einem Fehler bleibt alles unverändert.";
}

Result<std::string> apply_value_editor(ValueEditor& editor, const std::string& profile_path, Result<EditorCard*> card,
                                       const LocalTime& now) {
    // The loops below index kEditorRows rows without a further check, so an editor that was not
    // filled by open_value_editor is turned away here.
    if (editor.rows.size() != kEditorRows) {
        editor.message = "kein Bearbeiten offen";
        return fail(editor.message);
    }
    const ProfileEditResult result = write_profile_edit(profile_path, row_values(editor, &EditorRow::start),
                                                        row_values(editor, &EditorRow::value), card, now);
    // Taken over before the result is judged, because a failed run can still report what the card
    // holds. start then matches the card, while the user's edits in value remain for another try.
    if (result.card_holds) {
        for (std::size_t i = 0; i < kEditorRows; ++i) editor.rows[i].start = (*result.card_holds)[i];
    }
    if (!result.ok) {
        editor.message = result.text;
        return fail(result.text);
    }
    // start goes into both other fields, so the editor shows no changes and no difference from the
    // profile. If the card reported 2395 for a requested 2400, the row now reads 2395.
    for (EditorRow& row : editor.rows) row.value = row.profile = row.start;
    editor.message.clear();
    return result.text;
}

}  // namespace tw

namespace tw {
namespace {

using namespace palette;

// Lays out minus button, number and plus button; `w` is the width of the number's field alone. The
// buttons and gaps add 104, and the focus frame extends 4 beyond them on each side, hence w + 112.
void value_control(Painter& p, const ValueEditor& editor, std::size_t row, float x, float y, float w) {
    const EditorRow& r = editor.rows[row];
    if (row == editor.focus) p.outline_round_rect(x - 4, y - 3, w + 112, 36, 8, kAccent);
    // The target's second field tells the buttons apart, 0 for minus and 1 for plus; the third
    // carries the row.
    p.button(x, y, 48, 30, "−", ButtonStyle::Normal, r.value > r.min, {hit_kind::kEditorStep, 0, row});
    const std::string value = std::to_string(r.value);
    const float value_w = p.measure_width(value, 19, FontKind::Semibold);
    const float unit_w = p.measure_width(r.unit, 11, FontKind::Regular);
    // Centres number, gap of 4 and unit as one group; a group wider than the field starts at its
    // left edge instead of sliding under the minus button.
    const float left = x + 56 + std::max(0.0f, (w - value_w - 4 - unit_w) / 2);
    p.text(value, left, y, value_w + 1, 30, 19, FontKind::Semibold, r.value == r.start ? kText : kWarning);
    p.text(r.unit, left + value_w + 4, y, unit_w + 1, 30, 11, FontKind::Regular, kMuted);
    // Uses effective_max so that row 0's plus greys out on reaching row 1, the same bound step_row
    // applies.
    p.button(x + 56 + w, y, 48, 30, "+", ButtonStyle::Normal, r.value < effective_max(editor, row),
             {hit_kind::kEditorStep, 1, row});
    p.add_hit({hit_kind::kEditorFocus, 0, row}, {x + 56, y, w, 30});
}

std::string limits_text(const EditorRow& row) {
    if (!row.limits_known) return "unbekannt";
    return std::to_string(row.min) + "–" + std::to_string(row.max) + " " + std::string(row.unit);
}

}  // namespace

// Five rows of 36 take 180. Wide, both blocks start at 92 and end at 272, above the buttons at
// 284. Narrow, the fan rows run from 300 to 480, the buttons sit at 492, and the extra height
// holds the note beneath them.
EditorLayout value_editor_layout(float panel_w) {
    if (panel_w >= kWideEditorWidth) return {true, 72, 92, 580, 630, 830, 284, 332};
    return {false, 280, 300, 40, 90, 290, 492, 584};
}

float paint_value_editor(Painter& p, const ValueEditor& editor, float y, float panel_w) {
    if (editor.rows.size() != kEditorRows) return 0;
    const EditorLayout layout = value_editor_layout(panel_w);
    // The content's right edge: the panel ends at 24 + panel_w, less the same inset of 16 that the
    // left side has.
    const float E = panel_w + 8;
    const std::size_t changes = changed_rows(editor);
    p.fill_round_rect(24, y, panel_w, layout.height, 14, kPanel);
    p.outline_round_rect(24, y, panel_w, layout.height, 14, kAccent);
    p.text("WERTE BEARBEITEN", 40, y + 12, 240, 16, 11, FontKind::Semibold, kMuted);
    p.text("Profil: " + editor.file, 40, y + 30, 0.45f * panel_w, 18, 12, FontKind::Regular, kSecondaryText);
    p.text("Änderungen: " + std::to_string(changes), layout.wide ? 440 : 40, y + (layout.wide ? 19 : 48), 200, 20, 13,
           FontKind::Semibold, changes > 0 ? kWarning : kMuted);

    p.text("Schritt", E - 168 - 4 - 56, y + 17, 56, 30, 11, FontKind::Regular, kMuted, Align::Far);
    // The labels are those of ordinary rows; rows in % and °C use the same index with 1, 5 and 10,
    // as the note below the buttons says.
    constexpr std::string_view kStepLabels[] = {"1", "10", "50"};
    for (std::size_t i = 0; i < 3; ++i) {
        p.button(E - 168 + 56 * static_cast<float>(i), y + 17, 48, 30, kStepLabels[i],
                 i == editor.step_index ? ButtonStyle::Secondary : ButtonStyle::Normal, true,
                 {hit_kind::kEditorStepSize, 0, i});
    }
    p.text("bei % und °C: 1 / 5 / 10", E - 220, y + 49, 220, 16, 10.5f, FontKind::Regular, kMuted, Align::Far);

    p.line(40, y + 68, E, y + 68, kOutline, 1);
    // The limits start at 420 and take what is left, 150 at most. A panel of 500 gives a right
    // edge of 508 and so 88 for the column.
    const float limits_w = std::min(150.0f, E - 420);
    // A panel too narrow for the limits leaves out the column as a whole.
    const bool limits_shown = std::ranges::all_of(std::span(editor.rows).first(5), [&](const EditorRow& row) {
        return p.measure_width(limits_text(row), 11.5f, FontKind::Regular) <= limits_w;
    });
    p.text("WERT", 190, y + 72, 200, 16, 11, FontKind::Semibold, kMuted);
    if (limits_shown) {
        p.text(first_fitting(p, {"GRENZEN DES TREIBERS", "GRENZEN"}, limits_w, 11, FontKind::Semibold), 420, y + 72,
               limits_w, 16, 11, FontKind::Semibold, kMuted);
    }
    if (!layout.wide) p.line(40, y + layout.fan_header_y - 4, E, y + layout.fan_header_y - 4, kOutline, 1);
    const float fan_header_y = y + layout.fan_header_y;
    p.text("LÜFTERKURVE", layout.fan_label_x, fan_header_y, 120, 16, 11, FontKind::Semibold, kMuted);
    p.text("Temperatur", layout.temperature_x + 56, fan_header_y, 84, 16, 11, FontKind::Semibold, kMuted,
           Align::Center);
    p.text("Drehzahl", layout.speed_x + 56, fan_header_y, 84, 16, 11, FontKind::Semibold, kMuted, Align::Center);

    for (std::size_t i = 0; i < 5; ++i) {
        const float line_y = y + 92 + 36 * static_cast<float>(i);
        p.text(editor.rows[i].label, 40, line_y, 140, 30, 13, FontKind::Regular, kSecondaryText);
        value_control(p, editor, i, 190, line_y, 120);
        if (limits_shown) {
            p.text(limits_text(editor.rows[i]), 420, line_y, limits_w, 30, 11.5f, FontKind::Regular, kMuted);
        }
        const float fan_y = y + layout.fan_rows_y + 36 * static_cast<float>(i);
        p.text("P" + std::to_string(i + 1), layout.fan_label_x, fan_y, 40, 30, 13, FontKind::Regular, kSecondaryText);
        // Fan point i owns two neighbouring rows, temperature first and speed second, counted from
        // kFirstFanValue.
        value_control(p, editor, kFirstFanValue + 2 * i, layout.temperature_x, fan_y, 84);
        value_control(p, editor, kFirstFanValue + 2 * i + 1, layout.speed_x, fan_y, 84);
    }

    const float buttons_y = y + layout.buttons_y;
    p.button(40, buttons_y, 140, 36, "Übernehmen", ButtonStyle::Primary, changes > 0, {hit_kind::kEditorApply});
    p.button(190, buttons_y, 110, 36, "Verwerfen", ButtonStyle::Normal, changes > 0, {hit_kind::kEditorDiscard});
    p.button(310, buttons_y, 160, 36, "Auf Profil zurück", ButtonStyle::Normal, differs_from_profile(editor),
             {hit_kind::kEditorToProfile});
    const float note_x = layout.wide ? 480 : 40;
    const float note_y = layout.wide ? buttons_y : buttons_y + 44;
    // The last error takes the place of the hint until a step, a reset or a successful write
    // clears it.
    if (!editor.message.empty()) {
        p.wrapped_text(editor.message, note_x, note_y, E - note_x, 11.5f, FontKind::Regular, kAlarm);
    } else {
        p.wrapped_text("Übernehmen setzt die Werte auf der Karte und speichert sie im Profil (mit Sicherung).", note_x,
                       note_y, E - note_x, 11, FontKind::Regular, kMuted);
    }
    // The 12 is the gap to whatever the page draws next.
    return layout.height + 12;
}

}  // namespace tw
