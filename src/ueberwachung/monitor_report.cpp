/*
 * Turns one finished system sample, the sampler's error notes and the SMART results into the
 * German report text. Nothing is measured here: the formatter appends line after line, and helpers
 * choose the wording where a reading may be absent. Missing values thus stay distinguishable from
 * a measured zero.
 */
#include "ueberwachung/monitor_report.h"

#include "base/text.h"
#include "ueberwachung/write_day.h"

namespace tw {
namespace {

std::string fixed(double value, int decimals) {
    return format_decimal(value, decimals);
}

// An empty optional becomes "?", whereas a measured 0 is still printed as a number.
std::string percent_or_unknown(const std::optional<double>& value) {
    return value ? fixed(*value, 1) : "?";
}

// Adds up today's volume over the drives that have both a written total and a value for today.
// With 12.5 GB, 3.0 GB and a third drive lacking today's value, the sum is 15.5 GB and the third
// is left out without a note.
std::string written_today_line(const SystemSample& sample, const std::vector<SmartInfo>& drives) {
    double sum_gb = 0;
    bool any = false;
    for (const SmartInfo& disk : drives) {
        if (disk.kind == SmartKind::NoValues || !disk.has_written_total || !disk.has_written_today) continue;
        sum_gb += disk.written_today_gb;
        any = true;
    }
    // The flag, not the sum, decides: drives that report 0 GB still count as a SMART result. The
    // sample's estimate is used only when no drive qualifies.
    if (any) return "Heute geschrieben (SMART): " + fixed(sum_gb, 1) + " GB\n";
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
    // Tests for presence, not size, so an idle VM at 0 MB/s still gets the first line.
    if (sample.wsl_vm_write_mb_s) {
        text += "WSL-VM (Prozess vmmemWSL): " + fixed(*sample.wsl_vm_write_mb_s, 2) +
                " MB/s Schreiblast. Hinweis: Windows ordnet VHDX-Schreibzugriffe keinem Prozess zu "
                "(Test: 600 MB in WSL, C: +24..34 MB/s, vmmemWSL/vmwp/System 0 MB).\n";
    } else {
        text += "WSL-VM: kein Zähler vmmemWSL gefunden (WSL aus?)\n";
    }
    return text;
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
        // The letter is made a string first, since adding a char to a literal would move a pointer
        // instead of joining text.
        text += "Platte " + std::string(1, drive.letter) + ": schreibt " + fixed(drive.write_mb_s, 1) + " MB/s\n";
    }
    text += written_today_line(sample, drives);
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

}  // namespace tw
