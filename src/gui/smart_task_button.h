#pragma once
// The button at the end of the disk details that sets up (or renews) the
// elevated SMART reader task.
#include <string_view>

#include "malen/painter.h"

namespace tw {

inline constexpr std::string_view kSmartTitle = "Taktwerk – SMART";
inline constexpr std::string_view kSmartQuestion =
    "Einmal mit UAC-Abfrage eine Aufgabe „Taktwerk SMART“ anlegen.\n\nDie Aufgabe startet eine Kopie des Programms im "
    "Ordner „Program Files\\Taktwerk SMART“ (nur Administratoren können sie ändern). Sie liest alle 15 min die "
    "SSD-Werte (nur lesen) und schreibt nur die Datei smart.json. Nichts am Energieplan, an den GPU-Profilen oder an "
    "den Treibern wird geändert.\n\nJetzt einrichten?";

// From `y` at `x` in a width of `w`; returns the height used.
float paint_smart_task_button(Painter& painter, bool task_exists, bool copy_outdated, float x, float y, float w);

}  // namespace tw
