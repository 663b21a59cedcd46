#pragma once
// The value editor: a card's clocks, voltage, power limit and fan curve as
// 15 rows, stepped within the driver's limits, set on the card and written
// back into the card's own Adrenalin export (after a backup copy).
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adl/adlx_werte.h"
#include "adl/gpu_cards.h"
#include "adl/tuning.h"
#include "base/result.h"
#include "base/time_stamp.h"
#include "malen/painter.h"
#include "profil/adrenalin_profile.h"
#include "profil/profile_edit.h"

namespace tw {

inline constexpr std::size_t kEditorRows = kEditableValues;

inline constexpr std::string_view kEditorTitle = "Taktwerk – Bearbeiten";
inline constexpr std::string_view kEditorNeedsProfile =
    "Dieser Karte ist noch kein Profil zugeordnet.\nErst „Profil wählen …“ benutzen – die Änderungen werden in diesem "
    "Profil gespeichert.";

struct EditorRow {
    std::string label;
    std::string_view unit;
    std::int32_t value = 0;
    std::int32_t start = 0;    // on the card when opened or after the last "Übernehmen"
    std::int32_t profile = 0;  // in the profile file
    std::int32_t min = 0;
    std::int32_t max = 0;
    bool limits_known = false;
    bool small_steps = false;  // % and °C: 1 / 5 / 10
};

struct ValueEditor {
    std::size_t card = 0;
    std::string file;  // the assigned profile's file name
    std::vector<EditorRow> rows;
    std::size_t focus = 0;
    std::size_t step_index = 1;
    std::string message;  // the error of the last "Übernehmen"
};

// Opening: the profile must read and hold a full fan curve; the card's
// values come from ADLX where it read them (a fan curve it could not read
// falls back to the profile's), else from the profile. The error is the
// text of the warning box.
Result<ValueEditor> open_value_editor(std::size_t card, const std::string& file,
                                      const Result<AdrenalinProfile>& profile, const std::optional<Werte>& on_card,
                                      const std::optional<TuningLimits>& limits);

// Row 0 never goes above row 1.
std::int32_t effective_max(const ValueEditor& editor, std::size_t row);
std::int32_t step_of(const ValueEditor& editor, std::size_t row);
// Returns true when the value moved.
bool step_row(ValueEditor& editor, std::size_t row, int direction);
void discard_edits(ValueEditor& editor);
void back_to_profile(ValueEditor& editor);
std::size_t changed_rows(const ValueEditor& editor);
bool differs_from_profile(const ValueEditor& editor);

// The question before "Übernehmen"; empty when nothing changed.
std::string editor_question(const ValueEditor& editor, std::string_view card_name);

// "Übernehmen" after the user said yes: the profile is read again, the card
// written and read back, the read-back written into the profile. `card` is
// the error text when ADLX or the card is missing. The result is the text
// after "OK – " or "FEHLER – "; on failure it is also the editor's message.
Result<std::string> apply_value_editor(ValueEditor& editor, const std::string& profile_path, Result<EditorCard*> card,
                                       const LocalTime& now);

// The panel's rows, relative to its top. The columns need the full width; a
// narrower panel puts the fan curve below the values (scaled columns would
// put each row's "+" onto the next column).
inline constexpr float kWideEditorWidth = 994;
struct EditorLayout {
    bool wide;
    float fan_header_y;
    float fan_rows_y;
    float fan_label_x;
    float temperature_x;
    float speed_x;
    float buttons_y;
    float height;
};
EditorLayout value_editor_layout(float panel_w);

// The panel below the card's row of the overview, from `y`, `panel_w` wide;
// returns how far the page continues below it.
float paint_value_editor(Painter& painter, const ValueEditor& editor, float y, float panel_w);

}  // namespace tw
