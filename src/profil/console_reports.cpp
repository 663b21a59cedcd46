/*
 * Turns the state of a list of graphics cards into two console reports, a reading and a profile
 * comparison, each as text or as JSON. The public functions walk the cards in the caller's order,
 * number them from 1 and hand them one at a time to the helpers above, which query the driver
 * through `adl` and format the answer. Text and JSON come from the same sources: `read_sensors`
 * and `read_tuning` for a reading, `compare_card` for a comparison. A card whose tuning or
 * comparison can't be obtained still gets its entry, with the error text in place of the values,
 * and the walk goes on.
 */
#include "profil/console_reports.h"

#include <nlohmann/json.hpp>

#include "adl/tuning.h"
#include "base/text.h"
#include "profil/assignment.h"
#include "profil/compare_apply.h"

namespace tw {
namespace {

using nlohmann::ordered_json;

// Keeps "not reported" apart from a real zero: an empty optional becomes JSON null, while a fan
// reporting 0 stays 0.
template <typename T>
ordered_json or_null(const std::optional<T>& value) {
    return value ? ordered_json(*value) : ordered_json(nullptr);
}

// The unit goes with the number, so 1200 with "MHz" gives "1200 MHz" but a missing value gives a
// bare "?".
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

// One line per supported setting. The header and the rows repeat the same column widths (3, 20, 6,
// 6, 8, 6), so a width changed in one place must be changed in the other or the columns drift
// apart.
std::string driver_table(const CardTuning& tuning) {
    std::string table = "    " + pad_left("Nr", 3) + " " + pad_right("Einstellung", 20) + " " + pad_left("min", 6) +
                        " " + pad_left("max", 6) + " " + pad_left("Standard", 8) + " " + pad_left("jetzt", 6) + "\n";
    for (std::size_t index = 0; index < tuning.limits.entries.size(); ++index) {
        const int od8_index = static_cast<int>(index);
        // The position in `entries` is itself the OD8 index, so skipping unsupported ones leaves
        // gaps in the "Nr" column rather than renumbering: with 0 and 2 supported, the rows read 0
        // and 2.
        if (!tuning.limits.supported(od8_index)) continue;
        const TuningLimit& limit = tuning.limits.entries[index];
        table += "    " + pad_left(std::to_string(od8_index), 3) + " " +
                 pad_right(short_label(od8_index).value_or("?"), 20) + " " + pad_left(std::to_string(limit.min), 6) +
                 " " + pad_left(std::to_string(limit.max), 6) + " " + pad_left(std::to_string(limit.default_value), 8) +
                 " " + pad_left(optional_number(tuning.values.at(od8_index)), 6) + "\n";
    }
    return table;
}

// Builds the text block for one card. `number` is the position shown to the user, while the driver
// is asked by `adapter_index`; the two need not match.
std::string card_reading(const AdlLibrary& adl, const GpuCard& card, int number, const std::vector<GpuCard>& cards,
                         const SettingsStore& store) {
    const GpuSensors sensors = read_sensors(adl, card.adapter_index);
    // Formatted once and used both in the label and in the PCI line, so the two places agree.
    const std::string link = link_text(sensors);
    std::string text = card_label(card, number, link) + "\n";
    text += "  PCI-Bus " + std::to_string(card.bus) + " · SUBSYS " + card.subsys + " · DEV " + card.dev + " REV " +
            card.rev + " · " + link + " · Bildschirm: " + displays_text(card) + "\n";
    text += "  ADL-Index " + std::to_string(card.adapter_index) + " · Steckplatz " + card.slot + "\n";
    text += "  Profil: " + profile_of_card(card, cards, store).value_or("(keins)") + "\n";
    text += "  Jetzt: " + sensors_line(sensors) + "\n";
    // Read separately from the sensors, so a failure here costs the settings line and the table
    // but not the lines already built above.
    const auto tuning = read_tuning(adl, card);
    if (!tuning) {
        text += "  Einstellungen: " + tuning.error() + "\n";
    } else {
        text += "  Eingestellt: " + settings_summary(tuning->limits, tuning->values) + "\n";
        text += driver_table(*tuning);
    }
    return text + "\n";
}

ordered_json sensors_json(const GpuSensors& s) {
    return {{"gpu_clock_mhz", or_null(s.gfx_clock)},    {"vram_clock_mhz", or_null(s.mem_clock)},
            {"gpu_voltage_mv", or_null(s.gfx_voltage)}, {"power_w", or_null(s.power)},
            {"fan_percent", or_null(s.fan_percent)},    {"fan_rpm", or_null(s.fan_rpm)},
            {"temperature_c", or_null(s.temp_edge)},    {"hotspot_c", or_null(s.temp_hotspot)}};
}

// As settings_summary shows them, but a value the driver does not offer is
// null (the text shows power +0 then).
ordered_json settings_json(const CardTuning& tuning) {
    // Support is tested before the value, so a number held for an unsupported index doesn't reach
    // the output.
    const auto offered = [&](int index) {
        return tuning.limits.supported(index) ? or_null(tuning.values.at(index)) : ordered_json(nullptr);
    };
    return {{"gpu_clock_min_mhz", offered(od8::kGpuClockMin)},
            {"gpu_clock_max_mhz", offered(od8::kGpuClockMax)},
            {"vram_clock_max_mhz", offered(od8::kVramClockMax)},
            {"voltage_max_mv", offered(od8::kVoltageMax)},
            {"power_limit_percent", offered(od8::kPowerLimit)}};
}

ordered_json driver_values_json(const CardTuning& tuning) {
    // Created explicitly as an array, because a default-constructed JSON value is null; a card
    // with no supported settings thus gives [] and readers can always iterate.
    ordered_json rows = ordered_json::array();
    for (std::size_t index = 0; index < tuning.limits.entries.size(); ++index) {
        const int od8_index = static_cast<int>(index);
        if (!tuning.limits.supported(od8_index)) continue;
        const TuningLimit& limit = tuning.limits.entries[index];
        const TuningSetting* setting = find_tuning_setting(od8_index);
        // The setting lookup may find nothing, so the pointer is tested before its unit is read.
        // Both an unknown setting and one with an empty unit end up as null.
        const bool has_unit = setting != nullptr && !setting->unit.empty();
        rows.push_back({{"od8_index", od8_index},
                        {"label", short_label(od8_index).value_or("?")},
                        {"unit", has_unit ? ordered_json(setting->unit) : ordered_json(nullptr)},
                        {"min", limit.min},
                        {"max", limit.max},
                        {"default", limit.default_value},
                        {"current", or_null(tuning.values.at(od8_index))}});
    }
    return rows;
}

// Lanes and generation only where the text shows them.
ordered_json card_reading_json(const AdlLibrary& adl, const GpuCard& card, int number,
                               const std::vector<GpuCard>& cards, const SettingsStore& store) {
    const GpuSensors sensors = read_sensors(adl, card.adapter_index);
    const std::string link = link_text(sensors);
    // Zero lanes counts as unknown, just like a missing value. This flag also guards the
    // dereference further down.
    const bool lanes_known = sensors.bus_lanes && *sensors.bus_lanes > 0;
    // The generation depends on the lanes being known and must lie in 1 to 9. 16 lanes at speed 4
    // give 16 and 4; 8 lanes at speed 0 give 8 and null; 0 lanes at speed 4 give null twice.
    const bool gen_known = lanes_known && sensors.bus_speed && *sensors.bus_speed >= 1 && *sensors.bus_speed <= 9;
    ordered_json json = {{"number", number},
                         {"label", card_label(card, number, link)},
                         {"name", card.name},
                         {"bus", card.bus},
                         {"subsys", card.subsys},
                         {"dev", card.dev},
                         {"rev", card.rev},
                         {"link", link},
                         {"pcie_lanes", lanes_known ? ordered_json(*sensors.bus_lanes) : ordered_json(nullptr)},
                         {"pcie_gen", gen_known ? ordered_json(*sensors.bus_speed) : ordered_json(nullptr)},
                         {"displays", card.displays},
                         {"adl_index", card.adapter_index},
                         {"slot", card.slot},
                         {"profile", or_null(profile_of_card(card, cards, store))},
                         {"sensors", sensors_json(sensors)}};
    const auto tuning = read_tuning(adl, card);
    // Exactly one side is filled: after a successful read the error is null, after a failed one
    // `settings` and `driver_values` are null. All three keys are present either way.
    json["settings_error"] = tuning ? ordered_json(nullptr) : ordered_json(tuning.error());
    json["settings"] = tuning ? settings_json(*tuning) : ordered_json(nullptr);
    json["driver_values"] = tuning ? driver_values_json(*tuning) : ordered_json(nullptr);
    return json;
}

// These words are values in the JSON output, so renaming one changes what its readers see.
std::string_view status_name(RowStatus status) {
    switch (status) {
        case RowStatus::Equal: return "equal";
        case RowStatus::Different: return "different";
        case RowStatus::OutOfRange: return "out_of_range";
        case RowStatus::Unsupported: return "unsupported";
        case RowStatus::Disabled: return "disabled";
    }
    // Reached only by a value outside the enumerators.
    return "unsupported";
}

ordered_json comparison_row_json(const ComparisonRow& row) {
    // The numbers in a row default to 0, so the flags decide whether they mean anything: a current
    // value of 0 with `current_known` false is written as null, with true as 0.
    const auto known = [](bool is_known, std::int32_t value) {
        return is_known ? ordered_json(value) : ordered_json(nullptr);
    };
    return {{"label", row.label},
            {"od8_index", row.od8_index},
            {"unit", row.unit.empty() ? ordered_json(nullptr) : ordered_json(row.unit)},
            {"profile_value", row.profile_value},
            {"current", known(row.current_known, row.current)},
            {"min", known(row.limits_known, row.min)},
            {"max", known(row.limits_known, row.max)},
            {"status", status_name(row.status)},
            {"settable", row.settable}};
}

// "error" is the reason there is no comparison at all; "errors" the reasons
// a compared card would not be set.
ordered_json card_comparison_json(const AdlLibrary& adl, const GpuCard& card, int number,
                                  const std::vector<GpuCard>& cards) {
    ordered_json json = {
        {"number", number}, {"label", card_label(card, number)}, {"bus", card.bus}, {"subsys", card.subsys}};
    const auto comparison = compare_card(adl, card, cards);
    if (!comparison) {
        // Writes the same keys in the same order as the successful path below, so both kinds of
        // entry have one shape; a key added to one belongs in the other. The count is null rather
        // than 0, since nothing was compared.
        json.update({{"error", comparison.error()},
                     {"profile", nullptr},
                     {"rows", ordered_json::array()},
                     {"hints", ordered_json::array()},
                     {"errors", ordered_json::array()},
                     {"different_count", nullptr},
                     {"would_apply", false}});
        return json;
    }
    ordered_json rows = ordered_json::array();
    int different = 0;
    for (const ComparisonRow& row : comparison->rows) {
        rows.push_back(comparison_row_json(row));
        // Counts just the differences that can be set. Of three rows marked Different with one not
        // settable, the count is 2; out-of-range rows don't add to it.
        if (row.settable && row.status == RowStatus::Different) ++different;
    }
    // `would_apply` follows from the error list alone, so a card that already matches its profile
    // has a count of 0 and still says true. `rows` is moved from here and must not be used
    // afterwards.
    json.update({{"error", nullptr},
                 {"profile", comparison->profile_file},
                 {"rows", std::move(rows)},
                 {"hints", comparison->hints},
                 {"errors", comparison->errors},
                 {"different_count", different},
                 {"would_apply", comparison->errors.empty()}});
    return json;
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
        if (!comparison) {
            text += "    " + comparison.error() + "\n\n";
        } else {
            // The shared report text ends its lines in "\r\n" while the text around it uses "\n",
            // so it is converted before being joined.
            text += "    Profil: " + comparison->profile_file + "\n" +
                    console_line_ends(comparison_report(*comparison)) + "\n";
        }
    }
    return text;
}

ordered_json reading_json(const AdlLibrary& adl, const std::vector<GpuCard>& cards, const SettingsStore& store,
                          const LocalTime& now) {
    ordered_json list = ordered_json::array();
    for (std::size_t i = 0; i < cards.size(); ++i) {
        list.push_back(card_reading_json(adl, cards[i], static_cast<int>(i + 1), cards, store));
    }
    // The braces form an object because each element is a pair starting with a string. With no
    // cards, "cards" is an empty array, not null.
    return {{"time", format_time_stamp(now)}, {"cards", std::move(list)}};
}

ordered_json comparison_json(const AdlLibrary& adl, const std::vector<GpuCard>& cards, const LocalTime& now) {
    ordered_json list = ordered_json::array();
    for (std::size_t i = 0; i < cards.size(); ++i) {
        list.push_back(card_comparison_json(adl, cards[i], static_cast<int>(i + 1), cards));
    }
    return {{"time", format_time_stamp(now)}, {"cards", std::move(list)}};
}

// Drops a "\r" only when a "\n" follows directly; a lone one is kept. "a\r\nb\rc" becomes
// "a\nb\rc". The result is never longer than the input, so the reserved size suffices.
std::string console_line_ends(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bounds test comes before the look at the next character, so a "\r" at the very end
        // is copied without reading past the text.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

}  // namespace tw
