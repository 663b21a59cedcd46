/*
 * Builds the two console reports as one text each, starting with a head line and then adding one
 * block per card in list order. For the reading report, card_reading queries the sensors and the
 * tuning state itself and hands the results to small formatting helpers. The comparison report
 * leaves reading and judging to compare_card and only frames the block that comes back. A failed
 * read or comparison becomes a line in that card's block, so the loop still reaches the remaining
 * cards.
 */
#include "profil/console_reports.h"

#include "adl/tuning.h"
#include "base/text.h"
#include "profil/assignment.h"
#include "profil/compare_apply.h"

namespace tw {
namespace {

// A missing value becomes a bare "?" without unit, while a measured 0 still prints as a number,
// such as "0 U/min" for a standing fan.
std::string reading(const std::optional<std::int32_t>& value, std::string_view unit) {
    return value ? std::to_string(*value) + " " + std::string(unit) : "?";
}

std::string sensors_line(const GpuSensors& s) {
    return "GPU " + reading(s.gfx_clock, "MHz") + " · VRAM " + reading(s.mem_clock, "MHz") + " · " +
           reading(s.gfx_voltage, "mV") + " · " + reading(s.power, "W") + " · Lüfter " + reading(s.fan_percent, "%") +
           " (" + reading(s.fan_rpm, "U/min") + ") · " + reading(s.temp_edge, "°C") + " (Hotspot " +
           reading(s.temp_hotspot, "°C") + ")";
}

std::string displays_text(const GpuCard& card) {
    if (card.displays.empty()) return "nein";
    return "ja (" + join(card.displays, ", ") + ")";
}

std::string optional_number(const std::optional<std::int32_t>& value) {
    return value ? std::to_string(*value) : "?";
}

std::string driver_table(const CardTuning& tuning) {
    // The column widths here (3, 20, 6, 6, 8, 6) have to match those of the rows below, or the
    // headings no longer stand above their numbers.
    std::string table = "    " + pad_left("Nr", 3) + " " + pad_right("Einstellung", 20) + " " + pad_left("min", 6) +
                        " " + pad_left("max", 6) + " " + pad_left("Standard", 8) + " " + pad_left("jetzt", 6) + "\n";
    // The position in entries is itself the OD8 index, so skipped settings leave gaps in the "Nr"
    // column instead of renumbering the rest.
    for (std::size_t index = 0; index < tuning.limits.entries.size(); ++index) {
        const int od8_index = static_cast<int>(index);
        if (!tuning.limits.supported(od8_index)) continue;
        const TuningLimit& limit = tuning.limits.entries[index];
        table += "    " + pad_left(std::to_string(od8_index), 3) + " " +
                 pad_right(short_label(od8_index).value_or("?"), 20) + " " + pad_left(std::to_string(limit.min), 6) +
                 " " + pad_left(std::to_string(limit.max), 6) + " " + pad_left(std::to_string(limit.default_value), 8) +
                 " " + pad_left(optional_number(tuning.values.at(od8_index)), 6) + "\n";
    }
    return table;
}

std::string card_reading(const AdlLibrary& adl, const GpuCard& card, int number, const std::vector<GpuCard>& cards,
                         const SettingsStore& store) {
    const GpuSensors sensors = read_sensors(adl, card.adapter_index);
    // Taken once from the same sensor reading, so the heading and the detail line show the same
    // link.
    const std::string link = link_text(sensors);
    std::string text = card_label(card, number, link) + "\n";
    text += "  PCI-Bus " + std::to_string(card.bus) + " · SUBSYS " + card.subsys + " · DEV " + card.dev + " REV " +
            card.rev + " · " + link + " · Bildschirm: " + displays_text(card) + "\n";
    text += "  ADL-Index " + std::to_string(card.adapter_index) + " · Steckplatz " + card.slot + "\n";
    text += "  Profil: " + profile_of_card(card, cards, store).value_or("(keins)") + "\n";
    text += "  Jetzt: " + sensors_line(sensors) + "\n";
    const auto tuning = read_tuning(adl, card);
    // Only the settings part depends on this read; the sensor and profile lines above stay in the
    // block when it fails.
    if (!tuning) {
        text += "  Einstellungen: " + tuning.error() + "\n";
    } else {
        text += "  Eingestellt: " + settings_summary(tuning->limits, tuning->values) + "\n";
        text += driver_table(*tuning);
    }
    return text + "\n";
}

}  // namespace

std::string reading_report(const AdlLibrary& adl, const std::vector<GpuCard>& cards, const SettingsStore& store,
                           const LocalTime& now) {
    std::string text =
        "Taktwerk – " + format_time_stamp(now) + " · " + std::to_string(cards.size()) + " Karte(n) · nur lesen\n\n";
    for (std::size_t i = 0; i < cards.size(); ++i) {
        text += card_reading(adl, cards[i], static_cast<int>(i + 1), cards, store);
    }
    return text;
}

std::string comparison_console_report(const AdlLibrary& adl, const std::vector<GpuCard>& cards, const LocalTime& now) {
    std::string text = "Taktwerk – Vergleich " + format_time_stamp(now) + " (ändert nichts)\n\n";
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const GpuCard& card = cards[i];
        text += card_label(card, static_cast<int>(i + 1)) + " · SUBSYS " + card.subsys + "\n";
        const auto comparison = compare_card(adl, card, cards);
        // A card without an assigned profile also ends up here, with its message in place of the
        // block.
        if (!comparison) {
            text += "    " + comparison.error() + "\n\n";
        } else {
            text += "    Profil: " + comparison->profile_file + "\n" +
                    console_line_ends(comparison_report(*comparison)) + "\n";
        }
    }
    return text;
}

// Drops a "\r" only directly before "\n"; a lone one, or one at the very end, is kept. "a\r\r\nb"
// therefore becomes "a\r\nb", because the first "\r" is followed by another "\r".
std::string console_line_ends(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

}  // namespace tw
