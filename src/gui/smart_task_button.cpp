/*
 * Draws one button with its explanation underneath and returns the height of both. An outdated
 * copy is tested first and wins over an existing task, so renewing stays clickable while plain
 * setup greys out once the task exists.
 */
#include "gui/smart_task_button.h"

#include <algorithm>

#include "gui/hit_kinds.h"

namespace tw {

float paint_smart_task_button(Painter& p, bool task_exists, bool copy_outdated, float x, float y, float w) {
    using namespace palette;
    // Both variants report the same target, so the click handler runs one action for setting up
    // and renewing.
    const HitTarget target{hit_kind::kSmartTask};
    // 150 wide, unless the label needs more.
    if (copy_outdated) {
        constexpr std::string_view renew = "SMART-Aufgabe erneuern";
        p.button(x, y, std::max(150.0f, button_width(p, renew)), 30, renew, ButtonStyle::Warning, true, target);
        // 38 is the button's 30 plus a gap of 8; the wrapped text's own height comes on top.
        return 38 + p.wrapped_text(
                        "Die Aufgabe „Taktwerk SMART“ nutzt eine ältere Fassung des Programms (vor dem "
                        "Update): ihr fehlen u. a. die Temperatur-Grenzen der Platten. „SMART-Aufgabe "
                        "erneuern“ kopiert die jetzige Fassung (eine UAC-Abfrage).",
                        x, y + 38, w, 10.5f, FontKind::Regular, kWarning, kAllLines);
    }
    constexpr std::string_view enable = "SMART freischalten";
    p.button(x, y, std::max(150.0f, button_width(p, enable)), 30, enable, ButtonStyle::Normal, !task_exists, target);
    return 38 + p.wrapped_text(task_exists ? "Aufgabe „Taktwerk SMART“ ist eingerichtet (alle 15 min, nur lesen)."
                                           : "Ohne Freischaltung zeigt Windows ohne Admin nur, was es liefert. Einmal "
                                             "mit UAC-Abfrage einrichten.",
                               x, y + 38, w, 10.5f, FontKind::Regular, kMuted, kAllLines);
}

}  // namespace tw
