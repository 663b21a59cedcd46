/*
 * Turns one system sample, the sampler's notes and the SMART readings into German text or a JSON
 * object. Both public functions walk the same data through shared helpers, and neither measures
 * anything or keeps state between calls. A missing optional value becomes "?" or a replacement
 * sentence in the text and null in the JSON. The day's written amount is where the two differ: the
 * text shows the SMART sum or else the estimate, while the JSON carries both.
 */
#include "ueberwachung/monitor_report.h"

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "ueberwachung/write_day.h"

namespace tw {
namespace {

std::string fixed(double value, int decimals) {
    return format_decimal(value, decimals);
}

// Adds no unit, since the caller appends it; the page output per second goes through here too. A
// missing value thus reads "? %" or "? /s", while a measured 0 is printed as a number.
std::string percent_or_unknown(const std::optional<double>& value) {
    return value ? fixed(*value, 1) : "?";
}

using nlohmann::ordered_json;

// Both branches build an ordered_json because the conditional operator needs one common type. A
// measured 0 stays 0 and cannot be mistaken for null.
ordered_json or_null(const std::optional<double>& value) {
    return value ? ordered_json(*value) : ordered_json(nullptr);
}

// The day's amount over the disks that have one; nothing when none has.
std::optional<double> smart_written_today_gb(const std::vector<SmartInfo>& drives) {
    double sum_gb = 0;
    // Tells a sum of 0 from no sum at all: two disks with 0 GB each give 0, while a list without a
    // usable disk gives an empty result.
    bool any = false;
    for (const SmartInfo& disk : drives) {
        // A disk must have both its total and its amount for today; one that lacks either is left
        // out, so the sum may cover fewer disks than the list holds.
        if (disk.kind == SmartKind::NoValues || !disk.has_written_total || !disk.has_written_today) continue;
        sum_gb += disk.written_today_gb;
        any = true;
    }
    return any ? std::optional(sum_gb) : std::nullopt;
}

std::string written_today_line(const SystemSample& sample, const std::vector<SmartInfo>& drives) {
    // Tests whether a value is present, not whether it is above zero, so a SMART sum of 0 still
    // prints here and the estimate stays out.
    if (const auto smart_gb = smart_written_today_gb(drives)) {
        return "Heute geschrieben (SMART): " + fixed(*smart_gb, 1) + " GB\n";
    }
    return "Summe heute (Schätzung, kein SMART-Vergleich): " + written_today_text(sample.written_today) + "\n";
}

std::string process_lines(const SystemSample& sample) {
    std::string text;
    if (sample.top_writers.empty()) text += "Ein-/Ausgabe (Platte und Netz): keine Messung\n";
    for (const ProcessWrite& writer : sample.top_writers) {
        text += "Ein-/Ausgabe (Platte und Netz): " + writer.name + " " + fixed(writer.write_mb_s, 2) + " MB/s\n";
    }
    for (const ProcessWrite& vm : sample.vm_processes) {
        text += "VM-Prozess " + vm.name + ": " + fixed(vm.write_mb_s, 2) + " MB/s Schreiblast\n";
    }
    // Presence decides here as well: a reading of 0 MB/s still gets the line with its hint.
    if (sample.wsl_vm_write_mb_s) {
        text += "WSL-VM (Prozess vmmemWSL): " + fixed(*sample.wsl_vm_write_mb_s, 2) +
                " MB/s Schreiblast. Hinweis: Windows ordnet VHDX-Schreibzugriffe keinem Prozess zu "
                "(Test: 600 MB in WSL, C: +24..34 MB/s, vmmemWSL/vmwp/System 0 MB).\n";
    } else {
        text += "WSL-VM: kein Zähler vmmemWSL gefunden (WSL aus?)\n";
    }
    return text;
}

ordered_json writers_json(const std::vector<ProcessWrite>& writers) {
    // Starts as an explicit array because a default-built JSON value is null, and an empty list
    // would then come out as null instead of [].
    ordered_json list = ordered_json::array();
    for (const ProcessWrite& writer : writers)
        list.push_back({{"name", writer.name}, {"write_mb_s", writer.write_mb_s}});
    return list;
}

// Maps everything but Red to "yellow", None included, so a caller has to sort out None first, as
// monitor_report_json does.
std::string_view alarm_level_name(SmartAlarmLevel level) {
    return level == SmartAlarmLevel::Red ? "red" : "yellow";
}

}  // namespace

std::string format_monitor_report(const SystemSample& sample, const std::vector<std::string>& errors,
                                  const std::vector<SmartInfo>& drives) {
    std::string text = "Taktwerk – Überwachung · " + sample.time + " · nur lesen\n";
    text += "CPU gesamt " + fixed(sample.cpu_total_pct, 1) + " % · höchster Kern " + fixed(sample.cpu_max_core_pct, 1) +
            " %\n";
    text += "RAM frei " + fixed(sample.ram_free_gb, 1) + " GB · Commit " + fixed(sample.commit_used_gb, 1) + " / " +
            fixed(sample.commit_limit_gb, 1) + " GB\n";
    text += "Auslagerung " + percent_or_unknown(sample.paging_usage_pct) + " % (≈ " +
            fixed(sample.pagefile_used_gb, 1) + " GB) · Spitze seit Start " +
            percent_or_unknown(sample.paging_peak_pct) + " %\n";
    text += "Seitenausgabe " + percent_or_unknown(sample.page_output_per_s) + " /s\n";
    for (const DriveWrite& drive : sample.drives) {
        // The letter is a char; adding it straight to the literal would offset the pointer instead
        // of appending, hence the one-character string.
        text += "Platte " + std::string(1, drive.letter) + ": schreibt " + fixed(drive.write_mb_s, 1) + " MB/s\n";
    }
    text += written_today_line(sample, drives);
    // Without an alarm the text has no wear line at all, whereas the JSON keeps its member as
    // null.
    if (const DriveAlarm wear = worst_drive_alarm(drives); wear.level != SmartAlarmLevel::None)
        text += wear.text + "\n";
    text += process_lines(sample);
    for (const GpuMemoryUse& gpu : sample.gpu_memory) {
        text += gpu.label + ": dediziert " + fixed(gpu.dedicated_used_gb, 2) + " / " +
                fixed(gpu.dedicated_total_gb, 1) + " GB · geteilt " + fixed(gpu.shared_used_gb, 2) + " GB" +
                (gpu.matched ? "" : " (keine ADL-Karte zugeordnet)") + "\n";
    }
    for (const std::string& error : errors) text += "Hinweis: " + error + "\n";
    return text;
}

ordered_json monitor_report_json(const SystemSample& sample, const std::vector<std::string>& errors,
                                 const std::vector<SmartInfo>& drives) {
    ordered_json drive_writes = ordered_json::array();
    for (const DriveWrite& drive : sample.drives) {
        drive_writes.push_back({{"letter", std::string(1, drive.letter)}, {"write_mb_s", drive.write_mb_s}});
    }
    ordered_json estimate = ordered_json::array();
    for (const auto& [letter, bytes] : sample.written_today) {
        estimate.push_back({{"letter", std::string(1, letter)}, {"written_gb", bytes / kBytesPerGb}});
    }
    const DriveAlarm wear = worst_drive_alarm(drives);
    ordered_json gpu_memory = ordered_json::array();
    for (const GpuMemoryUse& gpu : sample.gpu_memory) {
        // An adapter without a card gets null as its number, so whatever number the sample holds
        // for it does not reach the reader.
        gpu_memory.push_back({{"label", gpu.label},
                              {"card_number", gpu.matched ? ordered_json(gpu.card_number) : ordered_json(nullptr)},
                              {"matched", gpu.matched},
                              {"dedicated_used_gb", gpu.dedicated_used_gb},
                              {"dedicated_total_gb", gpu.dedicated_total_gb},
                              {"shared_used_gb", gpu.shared_used_gb}});
    }
    // Members come out in the order written here, since ordered_json keeps insertion order. The
    // prepared arrays are moved in and must not be read afterwards.
    return {{"time", sample.time},
            {"cpu_total_percent", sample.cpu_total_pct},
            {"cpu_max_core_percent", sample.cpu_max_core_pct},
            {"ram_free_gb", sample.ram_free_gb},
            {"commit_used_gb", sample.commit_used_gb},
            {"commit_limit_gb", sample.commit_limit_gb},
            {"pagefile_used_gb", sample.pagefile_used_gb},
            {"paging_usage_percent", or_null(sample.paging_usage_pct)},
            {"paging_peak_percent", or_null(sample.paging_peak_pct)},
            {"page_output_per_s", or_null(sample.page_output_per_s)},
            {"drives", std::move(drive_writes)},
            {"written_today_smart_gb", or_null(smart_written_today_gb(drives))},
            {"written_today_estimate", std::move(estimate)},
            {"wear_alarm", wear.level == SmartAlarmLevel::None
                               ? ordered_json(nullptr)
                               : ordered_json({{"level", alarm_level_name(wear.level)}, {"text", wear.text}})},
            {"top_writers", writers_json(sample.top_writers)},
            {"vm_processes", writers_json(sample.vm_processes)},
            {"wsl_vm_write_mb_s", or_null(sample.wsl_vm_write_mb_s)},
            {"gpu_memory", std::move(gpu_memory)},
            {"notes", errors}};
}

}  // namespace tw
