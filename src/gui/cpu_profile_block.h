#pragma once
// The CPU profile in the window: the block at the end of the processor
// details (compare, remember, edit, apply, restore, load at logon) and the
// editor panel for "CPU.xml". Every action goes through the CPU-profile code;
// nothing here writes a power plan itself.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/system_tools.h"
#include "energie/cpu_profile.h"
#include "energie/power_plan.h"
#include "malen/painter.h"

namespace tw {

struct CpuEditorRow {
    std::string alias;
    std::string label;
    std::uint32_t value = 0;
    bool set = false;  // whether the profile sets this value at all
    std::uint32_t max = 0;
    std::uint32_t start = 0;
    bool start_set = false;
};

struct CpuEditor {
    std::vector<CpuEditorRow> rows;
    std::string message;  // an error of "Übernehmen", shown in red
};

// The controls' own state inside the window.
struct CpuProfileControls {
    std::string status = "Noch kein Abgleich. „Vergleichen“ prüft CPU.xml gegen den aktiven Plan.";
    std::optional<CpuEditor> editor;
    bool autostart = false;  // the CPU profile is loaded at logon
};

inline constexpr std::string_view kCpuTitle = "Taktwerk – CPU";
inline constexpr std::string_view kCpuApplyQuestion =
    "Das CPU-Profil wird in eine eigene Kopie des Energieplans („Taktwerk CPU“) geschrieben und diese Kopie wird "
    "aktiviert.\n\nDer Original-Plan bleibt unberührt. Mit „Zurück auf Standard“ kommt der vorherige Plan "
    "zurück.\n\nJetzt anwenden?";
inline constexpr std::string_view kCpuAutostartQuestion =
    "Beim Anmelden das CPU-Profil (CPU.xml) laden?\n\nDann wird es bei jedem Start in die eigene Kopie „Taktwerk "
    "CPU“ des Energieplans geschrieben und aktiviert. Der Original-Plan bleibt unberührt. „Zurück auf Standard“ "
    "stellt den vorherigen Plan wieder her.";
inline constexpr std::string_view kCpuCancelled = "Abgebrochen – nichts geändert.";

// The rows: the power-mode overlay first, then the processor settings shown
// on this CPU. A row takes the profile's value, else the active plan's,
// else it is not set. None when neither the profile nor the plan reads.
std::optional<CpuEditor> make_cpu_editor(const Result<CpuProfile>& profile, const Result<ProcessorValues>& plan,
                                         std::optional<std::uint32_t> performance_mode, bool hybrid);
inline constexpr std::string_view kNothingToEdit = "Kein CPU.xml und kein lesbarer Energieplan – nichts zu bearbeiten.";

std::size_t cpu_editor_changes(const CpuEditor& editor);
// Steps of 1 below a maximum of 6, else 5; the row becomes set.
void step_cpu_row(CpuEditor& editor, std::size_t row, bool up);
void discard_cpu_edits(CpuEditor& editor);
// "Übernehmen": the set rows as the profile; the new status text on success,
// else the editor keeps the error as its message.
std::optional<std::string> save_cpu_editor(CpuEditor& editor, const std::function<Status(const CpuProfile&)>& write);

// The results of the block's buttons, as the status text shows them.
std::string cpu_compare_text(const SystemTools& tools, bool hybrid);
std::string cpu_capture_text(const SystemTools& tools);
std::string cpu_apply_text(const SystemTools& tools);

// The block at the end of the processor details, from `y` in the inner area
// (`x`, width `w`); returns its height.
float paint_cpu_profile_block(Painter& painter, const CpuProfileControls& controls, float x, float y, float w,
                              std::optional<double> package_power_w, std::string_view power_source);
// The editor panel below the grid row that holds the processor; returns how
// far the page continues below it.
float paint_cpu_editor(Painter& painter, const CpuEditor& editor, float y, float panel_w);

}  // namespace tw
