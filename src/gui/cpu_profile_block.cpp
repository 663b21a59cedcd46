/*
 * Builds the editor rows from CPU.xml and the active plan, steps and saves them, and paints the
 * profile block and the editor panel. A row keeps its current value beside a start value, and the
 * difference between them drives the change count, the colours and the enabled buttons. Saving or
 * discarding brings the two together again. The painting takes its state as const and merely tags
 * buttons with hit kinds; the clicks are carried out elsewhere through the other functions.
 */
#include "gui/cpu_profile_block.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "energie/cpu_plan.h"
#include "gui/hit_kinds.h"

namespace tw {

std::optional<CpuEditor> make_cpu_editor(const Result<CpuProfile>& profile, const Result<ProcessorValues>& plan,
                                         std::optional<std::uint32_t> performance_mode, bool hybrid) {
    // One readable source is enough; rows that it does not cover start as 0 and unset.
    if (!profile && !plan) return std::nullopt;
    CpuEditor editor;
    const auto add = [&](std::string_view alias, std::string_view label, std::uint32_t max,
                         std::optional<std::uint32_t> from_plan) {
        CpuEditorRow row{std::string(alias), std::string(label), 0, false, max};
        if (profile) {
            if (const auto found = profile->find(std::string(alias)); found != profile->end()) {
                // A stored 150 with a maximum of 100 becomes 100. step_cpu_row relies on the value
                // not exceeding the maximum.
                row.value = std::min(found->second, max);
                row.set = true;
            }
        }
        // The plan fills in just what the profile lacks. Such a row counts as set, so the next
        // save writes it to CPU.xml as well.
        if (!row.set && from_plan) {
            row.value = std::min(*from_plan, max);
            row.set = true;
        }
        // Copied after both sources and the clamping, so a fresh editor reports no changes.
        row.start = row.value;
        row.start_set = row.set;
        editor.rows.push_back(std::move(row));
    };
    // The current mode is used only when the plan was readable too; a mode from the profile does
    // not depend on that.
    add(kPerformanceModeAlias, kPerformanceModeLabel, kPerformanceModeMax, plan ? performance_mode : std::nullopt);
    for (const CpuSettingDef& setting : kCpuSettings) {
        if (!cpu_setting_visible(setting.alias, hybrid)) continue;
        std::optional<std::uint32_t> from_plan;
        if (plan) {
            // The plan is keyed by lower-case setting GUID, the profile by alias.
            if (const auto found = plan->find(std::string(setting.guid)); found != plan->end())
                from_plan = found->second;
        }
        add(setting.alias, cpu_setting_label(setting.alias, hybrid), setting.max, from_plan);
    }
    return editor;
}

std::size_t cpu_editor_changes(const CpuEditor& editor) {
    // The set flag counts by itself: an unset percentage row stepped up to 5 and back down to 0
    // has its old value but is now set, which is still a change.
    return static_cast<std::size_t>(std::ranges::count_if(
        editor.rows, [](const CpuEditorRow& row) { return row.value != row.start || row.set != row.start_set; }));
}

void step_cpu_row(CpuEditor& editor, std::size_t index, bool up) {
    if (index >= editor.rows.size()) return;
    CpuEditorRow& row = editor.rows[index];
    const std::uint32_t step = row.max < 6 ? 1 : 5;
    // The values are unsigned, so the step down is checked before subtracting: 3 less 5 gives 0
    // instead of wrapping round. Upwards, 98 plus 5 stops at 100.
    row.value = up ? std::min(row.max, row.value + step) : (row.value > step ? row.value - step : 0);
    row.set = true;
    // An error from an earlier save no longer describes the edited rows.
    editor.message.clear();
}

void discard_cpu_edits(CpuEditor& editor) {
    for (CpuEditorRow& row : editor.rows) {
        row.value = row.start;
        // Rows that began unset become unset again and so stay out of the next save.
        row.set = row.start_set;
    }
    editor.message.clear();
}

std::optional<std::string> save_cpu_editor(CpuEditor& editor, const std::function<Status(const CpuProfile&)>& write) {
    CpuProfile profile;
    for (const CpuEditorRow& row : editor.rows) {
        // Unset rows are left out of the profile, not written as 0.
        if (row.set) profile[row.alias] = row.value;
    }
    // On failure the start values stay put, so the edits still count as changes and "Übernehmen"
    // remains enabled for another try.
    if (const Status written = write(profile); !written) {
        editor.message = written.error();
        return std::nullopt;
    }
    // What was written is the new baseline, and the change count drops to 0.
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

std::string cpu_capture_text(const SystemTools& tools) {
    const auto captured = capture_active_plan(tools);
    // Returns before the write, so a failed capture does not replace CPU.xml.
    if (!captured) return captured.error();
    if (const Status written = write_cpu_profile(*captured); !written) return written.error();
    return "Stand gemerkt: " + std::to_string(captured->size()) + " Einstellung(en) in CPU.xml";
}

std::string cpu_apply_text(const SystemTools& tools) {
    const auto profile = read_cpu_profile();
    // Both failures get the "FEHLER: " prefix here, unlike in the compare and capture texts.
    if (!profile) return "FEHLER: " + profile.error();
    const auto applied = apply_cpu_profile(tools, *profile);
    return applied ? *applied : "FEHLER: " + applied.error();
}

namespace {

using namespace palette;

// The overlay shows its mode's name, every other row its number.
std::string shown_value(const CpuEditorRow& row, std::uint32_t value, bool set) {
    if (!set) return "nicht gesetzt";
    // The size check guards the table lookup: 1 shows "Ausgewogen", while a value of 3 would show
    // as the plain number.
    if (row.alias == kPerformanceModeAlias && value < kPerformanceModes.size())
        return std::string(kPerformanceModes[value].name);
    return std::to_string(value);
}

}  // namespace

float paint_cpu_profile_block(Painter& p, const CpuProfileControls& controls, float x, float top, float w,
                              std::optional<double> package_power_w, std::string_view power_source) {
    // y runs down the block, each text adding the height it took after wrapping; the difference to
    // top is the returned height.
    float y = top;
    y += p.wrapped_text(controls.status, x, y, w, 10.5f, FontKind::Regular, kSecondaryText) + 4;
    y += p.wrapped_text("Spannung/Leistungsgrenzen: braucht Treiber, nicht enthalten", x, y, w, 10.5f,
                        FontKind::Regular, kMuted) +
         4;
    // A reading that is not finite is shown as a dash, like a missing one.
    const std::string power = package_power_w && std::isfinite(*package_power_w)
                                  ? "Strom CPU-Paket: " + format_number(std::round(*package_power_w), 0) +
                                        " W (Windows-Zähler „" + std::string(power_source) + "“, ohne Treiber)"
                                  : "Strom CPU-Paket: – (Windows-Zähler „Energy Meter“ und „Power Meter“ nicht lesbar)";
    y += p.wrapped_text(power, x, y, w, 10.5f, FontKind::Regular, package_power_w ? kSecondaryText : kMuted) + 10;

    struct Entry {
        std::string_view label;
        std::uint8_t kind;
        ButtonStyle style;
    };
    // The edit button changes its label and style but keeps its hit kind, so a click on it means
    // open or close depending on whether an editor exists.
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
    const float bw = (w - 8) / 2;
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        // Two columns, filled row by row. With w = 408 a button is 200 wide and the right column
        // starts at x + 208; entry 3 lands there in the second row, at y + 44.
        const float bx = x + static_cast<float>(i % 2) * (bw + 8);
        const float by = y + static_cast<float>(i / 2) * 44;
        p.button(bx, by, bw, 36, entries[i].label, entries[i].style, true, {entries[i].kind});
    }
    // Six entries in two columns make three rows; another pair of buttons needs a larger factor
    // here.
    y += 3 * 44;
    y += p.wrapped_text(controls.autostart ? "Beim Start automatisch laden: an" : "Beim Start automatisch laden: aus",
                        x, y, w, 10.5f, FontKind::Regular, kMuted);
    return y - top;
}

float paint_cpu_editor(Painter& p, const CpuEditor& editor, float y, float panel_w) {
    // The 108 is 56 for the heading, 8 above the buttons, 36 for the buttons and 8 below them.
    // Eleven rows give 286 + 108 = 394.
    const float height = static_cast<float>(editor.rows.size()) * 26 + 108;
    const std::size_t changes = cpu_editor_changes(editor);
    p.fill_round_rect(24, y, panel_w, height, 14, kPanel);
    p.outline_round_rect(24, y, panel_w, height, 14, kAccent);
    p.text("CPU-PROFIL BEARBEITEN", 40, y + 12, 300, 16, 11, FontKind::Semibold, kMuted);
    p.text("Ziel: CPU.xml · Änderungen: " + std::to_string(changes), 40, y + 30, 400, 18, 10.5f, FontKind::Regular,
           changes > 0 ? kWarning : kSecondaryText);
    // On a narrow panel the controls move left and the label column gives way.
    // The step buttons are 24 high: rows are 26 apart.
    const float control_x = std::min(380.0f, panel_w + 8 - 264);
    for (std::size_t i = 0; i < editor.rows.size(); ++i) {
        const CpuEditorRow& row = editor.rows[i];
        const float ry = y + 56 + 26 * static_cast<float>(i);
        const bool changed = row.value != row.start || row.set != row.start_set;
        p.text(row.label, 40, ry - 2, control_x - 40, 30, 13, FontKind::Regular, kSecondaryText);
        // The hit carries the direction, 0 for down and 1 for up, and the row index that
        // step_cpu_row expects.
        p.button(control_x, ry + 1, 48, 24, "−", ButtonStyle::Normal, row.value > 0, {hit_kind::kCpuEditorStep, 0, i});
        // The value column is wide enough for the mode names and "nicht gesetzt".
        p.text(shown_value(row, row.value, row.set), control_x + 52, ry - 2, 160, 30, 13, FontKind::Semibold,
               changed ? kWarning : kText, Align::Center);
        // This button ends 264 right of control_x, which is where the 264 in control_x comes from.
        // A panel 600 wide puts control_x at 344 and the edge at 608, 16 inside the panel's right
        // border.
        p.button(control_x + 216, ry + 1, 48, 24, "+", ButtonStyle::Normal, row.value < row.max,
                 {hit_kind::kCpuEditorStep, 1, i});
        // On a narrow panel no room is left for the old value: at a width of 600 the sum is -12,
        // which the lower bound turns into 0.
        if (changed) {
            p.text("vorher " + shown_value(row, row.start, row.start_set), control_x + 276, ry - 2,
                   std::max(0.0f, panel_w + 8 - control_x - 276), 30, 10.5f, FontKind::Regular, kMuted);
        }
    }
    // Repeats the 56, 26 and 8 that went into the height; change them together.
    const float buttons_y = y + 56 + 26 * static_cast<float>(editor.rows.size()) + 8;
    p.button(40, buttons_y, 140, 36, "Übernehmen", ButtonStyle::Primary, changes > 0, {hit_kind::kCpuEditorSave});
    p.button(188, buttons_y, 140, 36, "Verwerfen", ButtonStyle::Normal, changes > 0, {hit_kind::kCpuEditorDiscard});
    // The error takes the place of the hint until a step, a discard or a successful save clears
    // it.
    if (!editor.message.empty()) {
        p.wrapped_text(editor.message, 336, buttons_y, panel_w + 8 - 336, 10.5f, FontKind::Regular, kAlarm);
    } else {
        p.wrapped_text("Übernehmen speichert nur CPU.xml. Anwenden … schreibt erst nach Rückfrage in den Energieplan.",
                       336, buttons_y, panel_w + 8 - 336, 10.5f, FontKind::Regular, kMuted);
    }
    // Adds a gap of 12 below the panel.
    return height + 12;
}

}  // namespace tw
