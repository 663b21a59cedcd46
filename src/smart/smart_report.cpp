/*
 * Turns a list of drive readings into the German text report or its JSON counterpart. Both forms
 * walk the drives in the order given and split them by kind: a drive with NoValues contributes its
 * identity and note, any other its readings. Both also track whether at least one drive had
 * values, because the administrator hint belongs only to a report without them. Nothing is kept
 * between calls.
 */
#include "smart/smart_report.h"

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "smart/drive_reader.h"
#include "smart/smart_task.h"

namespace tw {
namespace {

std::string values_line(const SmartInfo& info) {
    // The written total and today's amount have flags of their own, so a drive with values may
    // still lack either; the line then shows a dash or a question mark instead of a misleading 0.
    const std::string written =
        info.has_written_total ? format_decimal_comma(info.tb_written, 1) + " TB geschrieben" : "TB geschrieben –";
    const std::string today = info.has_written_today ? "heute " + format_decimal_comma(info.written_today_gb, 1) + " GB"
                                                     : "heute ? (kein Vergleich)";
    return info.model + " · " + std::string(connection_text(info.bus_type)) + " · " +
           std::to_string(info.percent_used) + " % verbraucht · " + written + " · " + today + " · " +
           std::to_string(info.power_on_hours) + " h Betrieb · " + std::to_string(info.unsafe_shutdowns) +
           " unsichere Abschaltungen · Medienfehler " + std::to_string(info.media_errors) + " · " +
           std::string(health_word(info));
}

using nlohmann::ordered_json;

std::string_view health_name(const SmartInfo& info) {
    switch (drive_alarm(info).level) {
        case SmartAlarmLevel::Red: return "red";
        case SmartAlarmLevel::Yellow: return "yellow";
        case SmartAlarmLevel::None: return "green";
    }
    return "green";
}

ordered_json drive_json(const SmartInfo& info) {
    const bool values = info.kind != SmartKind::NoValues;
    // Null keeps "unknown" apart from a measured zero: a tb_written of 0 becomes null while
    // has_written_total is false, and 0.0 once it is true. For a drive without values the flag no
    // longer matters.
    const auto value = [&](bool known, const auto& number) {
        return values && known ? ordered_json(number) : ordered_json(nullptr);
    };
    // ordered_json keeps insertion order, so the members appear in the output as listed here.
    return {{"model", info.model},
            {"connection", connection_text(info.bus_type)},
            {"has_values", values},
            {"note", values ? ordered_json(nullptr) : ordered_json(info.note)},
            {"percent_used", value(true, info.percent_used)},
            {"written_tb", value(info.has_written_total, info.tb_written)},
            {"written_today_gb", value(info.has_written_today, info.written_today_gb)},
            {"power_on_hours", value(true, info.power_on_hours)},
            {"unsafe_shutdowns", value(true, info.unsafe_shutdowns)},
            {"media_errors", value(true, info.media_errors)},
            {"health", values ? ordered_json(health_name(info)) : ordered_json(nullptr)}};
}

}  // namespace

std::string smart_report_text(const std::vector<SmartInfo>& drives, bool task_exists) {
    std::string text;
    bool any_values = false;
    for (const SmartInfo& info : drives) {
        if (info.kind == SmartKind::NoValues) {
            text += info.model + " · " + std::string(connection_text(info.bus_type)) + " · " + info.note + "\n";
        } else {
            any_values = true;
            text += values_line(info) + "\n";
        }
    }
    // An empty list leaves any_values false too, so this line is followed by the administrator
    // hint.
    if (drives.empty()) text += "Keine physische Platte gefunden\n";
    if (!any_values) text += std::string(kSmartNeedsAdminHint) + "\n";
    text += "Aufgabe „" + std::string(kSmartTaskName) + "“: " + (task_exists ? "eingerichtet" : "nicht eingerichtet") +
            "\n";
    return text;
}

ordered_json smart_report_json(const std::vector<SmartInfo>& drives, bool task_exists) {
    ordered_json list = ordered_json::array();
    bool any_values = false;
    for (const SmartInfo& info : drives) {
        list.push_back(drive_json(info));
        if (info.kind != SmartKind::NoValues) any_values = true;
    }
    return {{"drives", std::move(list)},
            {"admin_hint", any_values ? ordered_json(nullptr) : ordered_json(kSmartNeedsAdminHint)},
            {"smart_task_exists", task_exists}};
}

}  // namespace tw
