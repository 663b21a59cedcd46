/*
 * Turns the argument list into LaunchOptions in one pass from left to right, and answers questions
 * about the result, such as whether a console is needed. The scan takes the values of only a few
 * options itself. A mode's own values stay in args, where card_numbers() and argument_after() look
 * them up later. The mode is kept as a plain string, and an unknown one is stored like a known
 * one.
 */
#include "programm/launch_options.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/text.h"

namespace tw {
namespace {

bool is_one_of(std::string_view arg, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
        if (arg == name) return true;
    }
    return false;
}

}  // namespace

LaunchOptions scan_arguments(const std::vector<std::string>& args,
                             const std::function<void(const std::string&)>& store_log_path) {
    LaunchOptions options;
    options.args = args;
    const std::size_t count = args.size();
    std::size_t k = 0;
    while (k < count) {
        const std::string& arg = args[k];
        // Arguments left after this one; the options with values test it before they read args[k +
        // 1] or args[k + 2].
        const std::size_t following = count - k - 1;
        // Both have a value that is skipped here. If the option comes last, k ends at count + 1,
        // which still ends the loop.
        if (is_one_of(arg, {"--dpi", "--groesse"})) {
            k += 2;
            continue;
        }
        // Without its path "--log" falls through to the last branch and becomes the mode; "--pos"
        // and "--zuordnen" with too few values do the same.
        if (arg == "--log" && following >= 1) {
            store_log_path(args[k + 1]);
            k += 2;
            continue;
        }
        if (arg == "--pos" && following >= 2) {
            // A coordinate that is not a number becomes 0, and the other one is still used.
            options.window_pos =
                WindowPosition{parse_int32(args[k + 1]).value_or(0), parse_int32(args[k + 2]).value_or(0)};
            k += 3;
            continue;
        }
        if (arg == "--zuordnen" && following >= 2) {
            options.assign = Assignment{args[k + 1], args[k + 2]};
            k += 3;
            continue;
        }
        if (arg == "--bild") {
            options.mode = arg;
            // With fewer than two arguments after it the scan ends here, so an option in the last
            // place is not looked at.
            if (following < 2) break;
            // Steps over the option and its file only; what follows is scanned as usual.
            k += 2;
            continue;
        }
        if (arg == "--still") {
            options.still = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (is_one_of(arg, {"--einst", "--spiele", "--spiele-leer", "--attrappe", "--alle-details",
                                   "--nach-update"}) ||
                   arg.size() <= 1) {
            // read by other parts of the program, or too short to mean anything
        } else if (arg.starts_with("--")) {
            // The last mode wins: "--lesen --vergleich" gives "--vergleich". Arguments without the
            // two dashes, such as a SUBSYS, are passed over.
            options.mode = arg;
        }
        ++k;
    }
    // Has to wait for the end of the scan, because "--json" may stand before or after the mode it
    // belongs to.
    if (options.json && (options.assign || !supports_json(options.mode))) options.mode = "--json";
    return options;
}

bool supports_json(std::string_view mode) {
    return is_one_of(mode, {"--lesen", "--vergleich", "--ueberwachung-lesen", "--cpu-lesen", "--smart-lesen"});
}

bool attaches_console(const LaunchOptions& options) {
    // Without a mode there is normally only the window, but an assignment has an outcome to print.
    if (options.mode.empty()) return options.assign.has_value();
    return !is_one_of(options.mode, {"--tray", "--start", "--smart-aufgabe-anlegen"});
}

std::vector<int> card_numbers(const std::vector<std::string>& args) {
    std::vector<int> numbers;
    for (std::string_view arg : args) {
        // Only the view is shortened; args stays unchanged. "+2" gives 2, while "++2" and "-1"
        // fail the digit test below.
        if (arg.starts_with('+')) arg.remove_prefix(1);
        if (arg.empty() || arg.find_first_not_of("0123456789") != std::string_view::npos) continue;
        // Too many digits for a card number: no card has it.
        if (const auto number = parse_int32(arg)) numbers.push_back(*number);
    }
    return numbers;
}

std::string argument_after(const std::vector<std::string>& args, std::string_view option) {
    const auto found = std::ranges::find(args, option);
    // The second test protects the read below when the option is the last argument. Another option
    // standing in that place is returned like a value.
    if (found == args.end() || found + 1 == args.end()) return {};
    return *(found + 1);
}

bool is_setup_file_name(const std::string& file_name) {
    // Lower case first, so that "Setup" and "SETUP" both match.
    return ascii_lower(file_name).find("setup") != std::string::npos;
}

std::string help_text() {
    struct Line {
        std::string_view option;
        std::string_view description;
    };
    // The count has to match the list: a missing entry would print as a blank row, and one too
    // many does not compile.
    static constexpr std::array<Line, 22> kLines{{
        {"Taktwerk.exe", "Fenster: Karten, Werte, Profil wählen, Vergleichen, Anwenden, Autostart"},
        {"--lesen", "jetzige Werte je Karte zeigen (ändert nichts)"},
        {"--vergleich", "Profil gegen jetzige Werte (ändert nichts)"},
        {"--anwenden", "Profile laden (jeder Wert vorher gegen Treiber-Grenzen geprüft)"},
        {"--tray",
         "Hintergrund im Infobereich: ueberwacht alle 30 s, laedt bei Abweichung neu "
         "(Autostart-Modus)"},
        {"--start", "wie --anwenden, still; Fenster nur bei Fehler (für den Autostart)"},
        {"--zuordnen <SUBSYS> <datei.xml>",
         "Adrenalin-Export einer Karte zuordnen (kopiert nach %APPDATA%\\Taktwerk\\Profile)"},
        {"--freigeben <SUBSYS>", "nach Treiber-Abstürzen gesperrtes Profil einer Karte wieder automatisch laden"},
        {"--log <pfad>", "Protokoll-Datei festlegen (bleibt gespeichert)"},
        {"--autostart-an | --autostart-aus", "geplante Aufgabe „Taktwerk“ (Anmeldung +30 s, nach Treiber-Neustart)"},
        {"--installieren",
         "als Programm installieren (%LOCALAPPDATA%\\Programs\\Taktwerk, Startmenü, Apps & "
         "Features)"},
        {"--deinstallieren", "Programm, Startmenü, Eintrag und Autostart entfernen (Profile bleiben)"},
        {"--still", "mit --installieren/--deinstallieren ohne Fenster (für Tests)"},
        {"--ueberwachung-lesen",
         "CPU, RAM, Auslagerung, Platten, GPU-Speicher: zwei Messungen als Text (ändert nichts)"},
        {"--cpu-lesen", "CPU-Modell, Last und Takt je Kern, Energieplan und CPU.xml-Abgleich (ändert nichts)"},
        {"--cpu-vergleich", "CPU.xml gegen den jetzt aktiven Energieplan (ändert nichts)"},
        {"--smart-lesen", "SSD-Zustand je Platte (NVMe-Gesundheitslog, ändert nichts)"},
        {"--smart-schreiben", "SSD-Werte nach smart.json (von der Aufgabe „Taktwerk SMART“ genutzt)"},
        {"--verlauf-csv <datei>", "die letzte Stunde des Trays als CSV-Datei (Tabellenkalkulation) speichern"},
        {"--json",
         "mit --lesen, --vergleich, --ueberwachung-lesen, --cpu-lesen oder --smart-lesen: ein JSON-Dokument "
         "(UTF-8) statt Text"},
        {"--feed-schluessel <datei>",
         "öffentlichen Feed-Schlüssel aus der Schlüssel-Datei ausgeben (nur der öffentliche Teil)"},
        {"--feed-erzeugen <exe> <version> <url> <schlüssel-datei>",
         "version.json für eine exe schreiben (nur auf dem PC)"},
    }};
    // Options start in column 3, descriptions in column 36; a longer option
    // is followed by two blanks.
    constexpr std::size_t kOptionWidth = 33;
    // The two leading blanks plus kOptionWidth, so that lines starting with it line up with the
    // descriptions.
    const std::string indent(35, ' ');
    std::string text = "Taktwerk – lädt eigene Adrenalin-Tuning-Profile je AMD-Grafikkarte\n\n";
    for (const Line& line : kLines) {
        // Measured with utf8_length() because an umlaut is two bytes but one column.
        // "--autostart-an | --autostart-aus" has 32 characters and is padded by one blank; from 33
        // on the description follows after two.
        const std::string option = utf8_length(line.option) < kOptionWidth ? pad_right(line.option, kOptionWidth)
                                                                           : std::string(line.option) + "  ";
        text += "  " + option + std::string(line.description) + "\n";
    }
    text +=
        "  --bild <png> --groesse BxH [--dpi N] --attrappe [--alle-details] [--spiele | "
        "--spiele-leer | --einst]\n";
    text += indent + "Oberfläche offscreen als Bild (nur Attrappen-Daten): Übersicht, Ansicht Spiele\n";
    text += indent + "(mit Einträgen bzw. leer) oder Ansicht Einstellungen\n";
    text += "\n";
    return text;
}

}  // namespace tw
