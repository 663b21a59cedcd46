/*
 * Rates a drive's wear and works out what was written to it today. One pair of thresholds, is_red
 * and is_yellow, feeds the alarm and, in part, the report's word, so a change to a yellow limit
 * has to be made in health_word as well, which repeats those bounds.
 */
#include "smart/smart_info.h"

#include <algorithm>

namespace tw {
namespace {

// Red starts at 95 %, or with any critical warning.
bool is_red(const SmartInfo& info) {
    return info.critical_warning != 0 || info.percent_used > 94;
}

bool is_yellow(const SmartInfo& info) {
    return info.percent_used >= 80 || info.media_errors > 0;
}

}  // namespace

std::string_view connection_text(std::uint32_t bus_type) {
    switch (bus_type) {
        case kBusNvme: return "NVMe intern";
        case kBusUsb: return "USB";
        case kBusSata: return "SATA";
        default: return "Anschluss ?";
    }
}

std::string drive_key(const SmartInfo& info) {
    if (!info.serial.empty()) return info.serial;
    return info.model + "-" + std::to_string(info.drive_number);
}

std::optional<double> written_today(SmartDayState& state, const std::string& today, const std::string& key,
                                    double tb_written) {
    if (state.day != today) {
        // Yesterday's last totals must become the baselines before last is overwritten below. With
        // a baseline of 1.250 TB and a total of 1.262 TB the result is 12 GB; a total that fell
        // gives 0.
        state.start = state.last;
        state.day = today;
    }
    state.last[key] = tb_written;
    const auto baseline = state.start.find(key);
    if (baseline == state.start.end()) return std::nullopt;
    return std::max(0.0, tb_written - baseline->second) * 1000.0;
}

DriveAlarm drive_alarm(const SmartInfo& info) {
    if (info.kind == SmartKind::NoValues) return {};
    SmartAlarmLevel level = SmartAlarmLevel::None;
    if (is_red(info)) {
        level = SmartAlarmLevel::Red;
    } else if (is_yellow(info)) {
        level = SmartAlarmLevel::Yellow;
    } else {
        return {};
    }
    const std::string media = info.media_errors > 0 ? ", " + std::to_string(info.media_errors) + " Medienfehler" : "";
    return {level, "SSD-Verschleiß " + info.model + ": " + std::to_string(info.percent_used) + " % verbraucht" + media +
                       (level == SmartAlarmLevel::Red ? " (ROT)" : " (GELB)")};
}

DriveAlarm worst_drive_alarm(const std::vector<SmartInfo>& drives) {
    DriveAlarm worst;
    for (const SmartInfo& info : drives) {
        DriveAlarm alarm = drive_alarm(info);
        // Strictly greater keeps the first drive on a tie and skips drives without an alarm.
        if (alarm.level > worst.level) worst = std::move(alarm);
    }
    return worst;
}

std::string_view health_word(const SmartInfo& info) {
    if (is_red(info)) return "ROT";
    if (info.percent_used < 80 && info.media_errors == 0) return "GRÜN";
    return "GELB";
}

}  // namespace tw
