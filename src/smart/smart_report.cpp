#include "smart/smart_report.h"

#include <algorithm>
#include <charconv>

#include "smart/drive_reader.h"
#include "smart/smart_task.h"

namespace tw {
namespace {

std::string values_line(const SmartInfo& info) {
    const std::string written = info.has_written_total
                                    ? one_decimal_comma(info.tb_written) + " TB geschrieben"
                                    : "TB geschrieben –";
    const std::string today = info.has_written_today
                                  ? "heute " + one_decimal_comma(info.written_today_gb) + " GB"
                                  : "heute ? (kein Vergleich)";
    return info.model + " · " + std::string(connection_text(info.bus_type)) + " · " +
           std::to_string(info.percent_used) + " % verbraucht · " + written + " · " + today +
           " · " + std::to_string(info.power_on_hours) + " h Betrieb · " +
           std::to_string(info.unsafe_shutdowns) + " unsichere Abschaltungen · Medienfehler " +
           std::to_string(info.media_errors) + " · " + std::string(health_word(info));
}

}  // namespace

std::string one_decimal_comma(double value) {
    char text[400];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    if (error != std::errc()) return "?";
    std::string result(text, end);
    std::replace(result.begin(), result.end(), '.', ',');
    return result;
}

std::string smart_report_text(const std::vector<SmartInfo>& drives, bool task_exists) {
    std::string text;
    bool any_values = false;
    for (const SmartInfo& info : drives) {
        if (info.kind == SmartKind::NoValues) {
            text += info.model + " · " + std::string(connection_text(info.bus_type)) + " · " +
                    info.note + "\n";
        } else {
            any_values = true;
            text += values_line(info) + "\n";
        }
    }
    if (drives.empty()) text += "Keine physische Platte gefunden\n";
    if (!any_values) text += std::string(kSmartNeedsAdminHint) + "\n";
    text += "Aufgabe „" + std::string(kSmartTaskName) + "“: " +
            (task_exists ? "eingerichtet" : "nicht eingerichtet") + "\n";
    return text;
}

}  // namespace tw
