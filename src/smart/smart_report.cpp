/*
 * Builds the report as text, a line for each drive in the order given, followed by hints and the
 * task's state. Drives with values go through values_line; the others show their note instead.
 */
#include "smart/smart_report.h"

#include "base/text.h"
#include "smart/drive_reader.h"
#include "smart/smart_task.h"

namespace tw {
namespace {

std::string values_line(const SmartInfo& info) {
    const std::string written =
        info.has_written_total ? format_decimal_comma(info.tb_written, 1) + " TB geschrieben" : "TB geschrieben –";
    // A drive without a baseline yet shows a question mark, since 0,0 GB would claim that nothing
    // was written.
    const std::string today = info.has_written_today ? "heute " + format_decimal_comma(info.written_today_gb, 1) + " GB"
                                                     : "heute ? (kein Vergleich)";
    return info.model + " · " + std::string(connection_text(info.bus_type)) + " · " +
           std::to_string(info.percent_used) + " % verbraucht · " + written + " · " + today + " · " +
           std::to_string(info.power_on_hours) + " h Betrieb · " + std::to_string(info.unsafe_shutdowns) +
           " unsichere Abschaltungen · Medienfehler " + std::to_string(info.media_errors) + " · " +
           std::string(health_word(info));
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
    if (drives.empty()) text += "Keine physische Platte gefunden\n";
    // The hint appears when no drive gave values, so an empty list gets both this line and the one
    // above; one drive with values suppresses it.
    if (!any_values) text += std::string(kSmartNeedsAdminHint) + "\n";
    text += "Aufgabe „" + std::string(kSmartTaskName) + "“: " + (task_exists ? "eingerichtet" : "nicht eingerichtet") +
            "\n";
    return text;
}

}  // namespace tw
