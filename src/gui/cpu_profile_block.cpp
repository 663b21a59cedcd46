/*
 * Builds, edits and paints the CPU profile's window controls, and runs the actions behind its
 * compare, capture and apply buttons. An editor is made from the profile and plan values; stepping
 * changes its rows, and saving or discarding brings each row's value and its start back together.
 * Painting measures first: one layout pass fixes all positions and the panel height, then the
 * painter draws from it, using the same fit tests so both agree. The text functions reduce success
 * and failure alike to one string for the status line.
 */
#include "gui/cpu_profile_block.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "energie/cpu_plan.h"
#include "gui/hit_kinds.h"

namespace tw {

// Either source alone is enough for an editor. A profile value wins over the plan's, and a row
// found in neither stays unset with value 0.
std::optional<CpuEditor> make_cpu_editor(const Result<CpuProfile>& profile, const Result<ProcessorValues>& plan,
                                         std::optional<std::uint32_t> performance_mode, bool hybrid) {
    if (!profile && !plan) return std::nullopt;
    CpuEditor editor;
    const auto add = [&](std::string_view alias, std::string_view label, std::uint32_t max,
                         std::optional<std::uint32_t> from_plan) {
        // Value 0 with set = false means "not set", which differs from a real 0; both fields are
        // therefore compared when counting changes.
        CpuEditorRow row{std::string(alias), std::string(label), 0, false, max};
        if (profile) {
            if (const auto found = profile->find(std::string(alias)); found != profile->end()) {
                // Clamping keeps value <= max, which the stepping relies on: a stored 150 with max
                // 100 opens as 100.
                row.value = std::min(found->second, max);
                row.set = true;
            }
        }
        if (!row.set && from_plan) {
            row.value = std::min(*from_plan, max);
            row.set = true;
        }
        // The start is taken after clamping and after the plan fallback, so neither counts as an
        // edit. A row filled from the plan is still set, and saving writes it into the profile
        // too.
        row.start = row.value;
        row.start_set = row.set;
        editor.rows.push_back(std::move(row));
    };
    // The overlay is not part of the plan's values and comes in separately; it is used only when
    // the plan itself could be read.
    add(kPerformanceModeAlias, kPerformanceModeLabel, kPerformanceModeMax, plan ? performance_mode : std::nullopt);
    for (const CpuSettingDef& setting : kCpuSettings) {
        if (!cpu_setting_visible(setting.alias, hybrid)) continue;
        std::optional<std::uint32_t> from_plan;
        if (plan) {
            // Plan values are keyed by lower-case GUID, the form in which the settings table holds
            // its GUIDs, so the lookup needs no case folding.
            if (const auto found = plan->find(std::string(setting.guid)); found != plan->end())
                from_plan = found->second;
        }
        add(setting.alias, cpu_setting_label(setting.alias, hybrid), setting.max, from_plan);
    }
    return editor;
}

// Counts rows, not clicks: stepping a set row from 50 to 55 and back to 50 leaves no change. A row
// that was unset at the start stays changed even at value 0, because its set flag differs.
std::size_t cpu_editor_changes(const CpuEditor& editor) {
    return static_cast<std::size_t>(std::ranges::count_if(
        editor.rows, [](const CpuEditorRow& row) { return row.value != row.start || row.set != row.start_set; }));
}

void step_cpu_row(CpuEditor& editor, std::size_t index, bool up) {
    if (index >= editor.rows.size()) return;
    CpuEditorRow& row = editor.rows[index];
    const std::uint32_t step = row.max < 6 ? 1 : 5;
    // Both ends stop at the limit. With max 100 and step 5, 98 goes up to 100 and 3 goes down to
    // 0; testing value > step before subtracting keeps the unsigned value from wrapping round.
    row.value = up ? std::min(row.max, row.value + step) : (row.value > step ? row.value - step : 0);
    row.set = true;
    editor.message.clear();
}

// Restores the set flag as well, so a row that began unset becomes unset again and is left out of
// the next save.
void discard_cpu_edits(CpuEditor& editor) {
    for (CpuEditorRow& row : editor.rows) {
        row.value = row.start;
        row.set = row.start_set;
    }
    editor.message.clear();
}

// The write function is passed in, so the editor does not depend on where the profile goes. Unset
// rows are left out rather than written as 0.
std::optional<std::string> save_cpu_editor(CpuEditor& editor, const std::function<Status(const CpuProfile&)>& write) {
    CpuProfile profile;
    for (const CpuEditorRow& row : editor.rows) {
        if (row.set) profile[row.alias] = row.value;
    }
    // On failure the starts stay untouched, so the edits still count as changes and can be saved
    // again.
    if (const Status written = write(profile); !written) {
        editor.message = written.error();
        return std::nullopt;
    }
    // After a successful write the saved values are the new baseline: the change count falls to 0,
    // and a later discard returns to them.
    for (CpuEditorRow& row : editor.rows) {
        row.start = row.value;
        row.start_set = row.set;
    }
    editor.message.clear();
    return "CPU.xml gespeichert: " + std::to_string(profile.size()) +
           " Einstellung(en). „Anwenden …“ schreibt sie in den Energieplan.";
}

std::string cpu_compare_text(const SystemTools& tools, bool hybrid) {
    const auto checks = compare_cpu_profile(tools, hybrid);
    return checks ? format_comparison(*checks) : checks.error();
}

// Captures first and writes only if that worked, so a plan that cannot be read leaves the stored
// profile as it is.
std::string cpu_capture_text(const SystemTools& tools) {
    const auto captured = capture_active_plan(tools);
    if (!captured) return captured.error();
    if (const Status written = write_cpu_profile(*captured); !written) return written.error();
    return "Stand gemerkt: " + std::to_string(captured->size()) + " Einstellung(en) in CPU.xml";
}

// Takes the profile from disk, not from an open editor, so edits not yet saved have no part in
// what is applied.
std::string cpu_apply_text(const SystemTools& tools) {
    const auto profile = read_cpu_profile();
    if (!profile) return "FEHLER: " + profile.error();
    const auto applied = apply_cpu_profile(tools, *profile);
    return applied ? *applied : "FEHLER: " + applied.error();
}

namespace {

using namespace palette;

// The overlay shows its mode's name, every other row its number.
std::string shown_value(const CpuEditorRow& row, std::uint32_t value, bool set) {
    // Value and flag are passed apart from the row so that the same wording serves the current and
    // the start value. A mode number beyond the name table falls through to its plain number.
    if (!set) return "nicht gesetzt";
    if (row.alias == kPerformanceModeAlias && value < kPerformanceModes.size())
        return std::string(kPerformanceModes[value].name);
    return std::to_string(value);
}

}  // namespace

// y runs down the block, each text adding its wrapped height plus a gap; the difference from top
// at the end is the height returned to the caller.
float paint_cpu_profile_block(Painter& p, const CpuProfileControls& controls, float x, float top, float w,
                              std::optional<double> package_power_w, std::string_view power_source) {
    float y = top;
    y += p.wrapped_text(controls.status, x, y, w, 10.5f, FontKind::Regular, kSecondaryText, kAllLines) + 4;
    y += p.wrapped_text("Spannung/Leistungsgrenzen: braucht Treiber, nicht enthalten", x, y, w, 10.5f,
                        FontKind::Regular, kMuted, kAllLines) +
         4;
    // A missing reading and one that is not finite both give the dash text, so NaN or infinity is
    // never rounded and formatted.
    const std::string power = package_power_w && std::isfinite(*package_power_w)
                                  ? "Strom CPU-Paket: " + format_number(std::round(*package_power_w), 0) +
                                        " W (Windows-Zähler „" + std::string(power_source) + "“, ohne Treiber)"
                                  : "Strom CPU-Paket: – (Windows-Zähler „Energy Meter“ und „Power Meter“ nicht lesbar)";
    y +=
        p.wrapped_text(power, x, y, w, 10.5f, FontKind::Regular, package_power_w ? kSecondaryText : kMuted, kAllLines) +
        10;

    struct Entry {
        std::string_view label;
        std::uint8_t kind;
        ButtonStyle style;
    };
    const bool editing = controls.editor.has_value();
    const Entry entries[] = {
        {"Vergleichen", hit_kind::kCpuCompare, ButtonStyle::Normal},
        {"Stand merken", hit_kind::kCpuCapture, ButtonStyle::Normal},
        {editing ? "Schließen" : "Bearbeiten", hit_kind::kCpuEdit,
         editing ? ButtonStyle::Secondary : ButtonStyle::Normal},
        {"Anwenden …", hit_kind::kCpuApply, ButtonStyle::Primary},
        {"Zurück auf Standard", hit_kind::kCpuRestore, ButtonStyle::Normal},
        {controls.autostart ? "Autostart aus" : "Autostart an …", hit_kind::kCpuAutostart, ButtonStyle::Normal},
    };
    // Two columns, or one where a label would not fit half the width.
    const bool two_columns = std::ranges::all_of(
        entries, [&](const Entry& e) { return p.measure_width(e.label, 13, FontKind::Semibold) + 16 <= (w - 8) / 2; });
    const std::size_t columns = two_columns ? 2 : 1;
    // With w = 300 each of two buttons is 146 wide, leaving 130 for a label after 16 of padding.
    // One label that is too long puts all buttons in a single column.
    const float bw = two_columns ? (w - 8) / 2 : w;
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        // Fills row by row: with two columns, entry 3 lands in column 1 of row 1. With one column
        // i % columns is 0, so the gap of 8 drops out.
        const float bx = x + static_cast<float>(i % columns) * (bw + 8);
        const float by = y + static_cast<float>(i / columns) * 44;
        p.button(bx, by, bw, 36, entries[i].label, entries[i].style, true, {entries[i].kind});
    }
    // Six entries divide evenly by one or two columns: 3 rows give 132, 6 rows give 264. An odd
    // number of entries would need rounding up here.
    y += static_cast<float>(std::size(entries) / columns) * 44;
    y += p.wrapped_text(controls.autostart ? "Beim Start automatisch laden: an" : "Beim Start automatisch laden: aus",
                        x, y, w, 10.5f, FontKind::Regular, kMuted, kAllLines);
    return y - top;
}

namespace {

// Where the CPU editor's parts stand, below its top: a row's label beside its
// controls, or on a line above them where the column is too narrow; the note
// beside the buttons, or below them.
struct CpuEditorLayout {
    // The x values are page coordinates, while the y values count from the panel's top. label_y
    // and control_y hold one entry per editor row, in the same order.
    float control_x = 0;
    std::vector<float> label_y;
    std::vector<float> control_y;
    float buttons_y = 0;
    // The start right of both buttons: the second begins at 188, is 140 wide and is followed by a
    // gap of 8.
    float note_x = 336;
    float note_y = 0;
    float note_w = 0;
    float height = 0;
};

constexpr std::string_view kCpuEditorNote =
    "Übernehmen speichert nur CPU.xml. Anwenden … schreibt erst nach Rückfrage in den Energieplan.";

// "vorher {value}" for a changed row, else nothing.
std::string before_text(const CpuEditorRow& row) {
    const bool changed = row.value != row.start || row.set != row.start_set;
    return changed ? "vorher " + shown_value(row, row.start, row.start_set) : std::string();
}

// The panel starts at x 24, so panel_w + 8 is its right edge less 16 of padding. The controls take
// 264 and a gap of 12 follows: panel_w 800 with control_x 380 leaves 808 - 380 - 276 = 152.
float before_room(float control_x, float panel_w) {
    return std::max(0.0f, panel_w + 8 - control_x - 276);
}

// Asked by both the layout and the painter; if they judged differently, the old value would be
// drawn over the next row or leave an empty strip.
bool before_fits_beside(Painter& p, const CpuEditorRow& row, float control_x, float panel_w) {
    return p.measure_width(before_text(row), 10.5f, FontKind::Regular) <= before_room(control_x, panel_w);
}

CpuEditorLayout cpu_editor_layout(Painter& p, const CpuEditor& editor, float panel_w) {
    CpuEditorLayout layout;
    // On a narrow panel the controls move left and the label column gives way.
    // The step buttons are 24 high: rows are 26 apart.
    layout.control_x = std::min(380.0f, panel_w + 8 - 264);
    float y = 56;
    for (const CpuEditorRow& row : editor.rows) {
        layout.label_y.push_back(y);
        // The label begins at 40 and keeps 8 clear of the controls, so at control_x 380 it may be
        // 332 wide. A wider one gets its own lines and pushes control_y below label_y.
        if (p.measure_width(row.label, 13, FontKind::Regular) > layout.control_x - 40 - 8) {
            y += p.measure_wrapped_height(row.label, panel_w - 32, 13, FontKind::Regular, kAllLines) + 2;
        }
        layout.control_y.push_back(y);
        y += 26;
        // Room for the old value on a line of its own. Since it depends on the row being changed,
        // the panel can grow or shrink while values are stepped.
        if (!before_text(row).empty() && !before_fits_beside(p, row, layout.control_x, panel_w)) y += 18;
    }
    layout.buttons_y = y + 8;
    const std::string_view note = editor.message.empty() ? kCpuEditorNote : std::string_view(editor.message);
    // The note stays beside the buttons while it has at least 220 of width, that is from panel_w
    // 548 on.
    if (panel_w + 8 - layout.note_x >= 220) {
        layout.note_y = layout.buttons_y;
        layout.note_w = panel_w + 8 - layout.note_x;
        // A long error message can be taller than the buttons, so the taller of the two sets the
        // panel's height.
        layout.height = std::max(
            layout.buttons_y + 44,
            layout.note_y + p.measure_wrapped_height(note, layout.note_w, 10.5f, FontKind::Regular, kAllLines) + 8);
    } else {
        layout.note_x = 40;
        layout.note_y = layout.buttons_y + 44;
        layout.note_w = panel_w - 32;
        layout.height =
            layout.note_y + p.measure_wrapped_height(note, layout.note_w, 10.5f, FontKind::Regular, kAllLines) + 12;
    }
    return layout;
}

}  // namespace

// The layout is worked out anew on each paint from the rows and message as they are now, and the
// frame's height comes from it before anything is drawn inside.
float paint_cpu_editor(Painter& p, const CpuEditor& editor, float y, float panel_w) {
    const CpuEditorLayout layout = cpu_editor_layout(p, editor, panel_w);
    const std::size_t changes = cpu_editor_changes(editor);
    p.fill_round_rect(24, y, panel_w, layout.height, 14, kPanel);
    p.outline_round_rect(24, y, panel_w, layout.height, 14, kAccent);
    p.text("CPU-PROFIL BEARBEITEN", 40, y + 12, 300, 16, 11, FontKind::Semibold, kMuted);
    p.text("Ziel: CPU.xml · Änderungen: " + std::to_string(changes), 40, y + 30, 400, 18, 10.5f, FontKind::Regular,
           changes > 0 ? kWarning : kSecondaryText);
    const float control_x = layout.control_x;
    for (std::size_t i = 0; i < editor.rows.size(); ++i) {
        const CpuEditorRow& row = editor.rows[i];
        const float ry = y + layout.control_y[i];
        const std::string before = before_text(row);
        const bool changed = !before.empty();
        // Equal positions mean that the label fits beside its controls. The exact float comparison
        // holds because both were stored from the same y, and a label on its own lines adds at
        // least 2.
        if (layout.label_y[i] == layout.control_y[i]) {
            p.text(row.label, 40, ry - 2, control_x - 40, 30, 13, FontKind::Regular, kSecondaryText);
        } else {
            p.wrapped_text(row.label, 40, y + layout.label_y[i], panel_w - 32, 13, FontKind::Regular, kSecondaryText,
                           kAllLines);
        }
        // The hit carries 0 for minus or 1 for plus and the row's index. An unset row holds 0, so
        // only plus is enabled there, and that first step also sets the row.
        p.button(control_x, ry + 1, 48, 24, "−", ButtonStyle::Normal, row.value > 0, {hit_kind::kCpuEditorStep, 0, i});
        // The value column is wide enough for the mode names and "nicht gesetzt".
        p.text(shown_value(row, row.value, row.set), control_x + 52, ry - 2, 160, 30, 13, FontKind::Semibold,
               changed ? kWarning : kText, Align::Center);
        p.button(control_x + 216, ry + 1, 48, 24, "+", ButtonStyle::Normal, row.value < row.max,
                 {hit_kind::kCpuEditorStep, 1, i});
        if (changed && before_fits_beside(p, row, control_x, panel_w)) {
            p.text(before, control_x + 276, ry - 2, before_room(control_x, panel_w), 30, 10.5f, FontKind::Regular,
                   kMuted);
        } else if (changed) {
            p.text(before, control_x, ry + 26, panel_w + 8 - control_x, 18, 10.5f, FontKind::Regular, kMuted);
        }
    }
    const float buttons_y = y + layout.buttons_y;
    p.button(40, buttons_y, 140, 36, "Übernehmen", ButtonStyle::Primary, changes > 0, {hit_kind::kCpuEditorSave});
    p.button(188, buttons_y, 140, 36, "Verwerfen", ButtonStyle::Normal, changes > 0, {hit_kind::kCpuEditorDiscard});
    p.wrapped_text(editor.message.empty() ? kCpuEditorNote : std::string_view(editor.message), layout.note_x,
                   y + layout.note_y, layout.note_w, 10.5f, FontKind::Regular, editor.message.empty() ? kMuted : kAlarm,
                   kAllLines);
    // The extra 12 is the gap below the panel, outside the frame drawn above.
    return layout.height + 12;
}

}  // namespace tw
