/*
 * Pins the exact text of the monitoring report, including line order, rounding and the wording for
 * missing values. The tests build a SystemSample by hand and pass it to format_monitor_report with
 * a list of notes and a list of SMART disks. One sample has all its parts filled in, one is nearly
 * empty, and the last test varies the disks to see which daily amount is printed.
 */
#include "ueberwachung/monitor_report.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

// Bytes per GB, needed for written_today, which holds bytes while the memory fields are already in
// GB.
constexpr double kGb = 1024.0 * 1024.0 * 1024.0;

// Many values sit near a rounding edge: 9.96 must print as 10.0, 14.25 as 14.2 and 0.125 as 0.12.
// Changing one means changing the expected report too.
SystemSample full_sample() {
    SystemSample sample;
    sample.time = "2026-01-05 14:03:07";
    sample.cpu_total_pct = 12.34;
    sample.cpu_max_core_pct = 87.65;
    sample.ram_free_gb = 9.96;
    sample.commit_used_gb = 14.25;
    sample.commit_limit_gb = 40;
    sample.pagefile_used_gb = 1.26;
    sample.paging_usage_pct = 5.55;
    sample.paging_peak_pct = 9;
    sample.page_output_per_s = 0;
    // Differs on purpose from the 3.456 of vmmemWSL below: the WSL line prints this field, the VM
    // process lines print the list.
    sample.wsl_vm_write_mb_s = 0.125;
    sample.drives = {{'C', 24.51}, {'D', 0}};
    sample.top_writers = {{"WSL (vmmemWSL)", 3.456}, {"chrome", 1}};
    sample.vm_processes = {{"vmmemWSL", 3.456}, {"vmwp", 0}};
    // The final flag tells whether a card was matched; false adds the remark that no ADL card is
    // assigned.
    sample.gpu_memory = {
        {"GPU 1", 3.5, 0.25, 24, 1, true},
        {"AMD-Adapter (nicht eindeutig zugeordnet, Kennung luid_0x00000000_0x0000D00F_phys_0)", 0, 0, 16, 0, false}};
    sample.written_today = {{'C', 3 * kGb}};
    return sample;
}

TEST(MonitorReport, EveryLineInOrder) {
    EXPECT_EQ(format_monitor_report(full_sample(), {"GPU-Speicher für luid_x nicht messbar"}, {}),
              "Taktwerk – Überwachung · 2026-01-05 14:03:07 · nur lesen\n"
              "CPU gesamt 12.3 % · höchster Kern 87.7 %\n"
              "RAM frei 10.0 GB · Commit 14.2 / 40.0 GB\n"
              "Auslagerung 5.5 % (≈ 1.3 GB) · Spitze seit Start 9.0 %\n"
              "Seitenausgabe 0.0 /s\n"
              "Platte C: schreibt 24.5 MB/s\n"
              "Platte D: schreibt 0.0 MB/s\n"
              "Summe heute (Schätzung, kein SMART-Vergleich): C: 3.0 GB\n"
              "Ein-/Ausgabe (Platte und Netz): WSL (vmmemWSL) 3.46 MB/s\n"
              "Ein-/Ausgabe (Platte und Netz): chrome 1.00 MB/s\n"
              "VM-Prozess vmmemWSL: 3.46 MB/s Schreiblast\n"
              "VM-Prozess vmwp: 0.00 MB/s Schreiblast\n"
              "WSL-VM (Prozess vmmemWSL): 0.12 MB/s Schreiblast. Hinweis: Windows ordnet VHDX-Schreibzugriffe "
              "keinem Prozess zu (Test: 600 MB in WSL, C: +24..34 MB/s, vmmemWSL/vmwp/System 0 MB).\n"
              "GPU 1: dediziert 3.50 / 24.0 GB · geteilt 0.25 GB\n"
              "AMD-Adapter (nicht eindeutig zugeordnet, Kennung luid_0x00000000_0x0000D00F_phys_0): "
              "dediziert 0.00 / 16.0 GB · geteilt 0.00 GB (keine ADL-Karte zugeordnet)\n"
              "Hinweis: GPU-Speicher für luid_x nicht messbar\n");
}

// Optional values that were not measured print as '?', plain numbers as 0.0. Empty lists either
// drop their lines, as for drives and GPUs, or leave one line saying that nothing was measured.
TEST(MonitorReport, UnavailableForms) {
    SystemSample sample;
    sample.time = "2026-01-05 14:03:07";
    EXPECT_EQ(format_monitor_report(sample, {"Seitenausgabe nicht messbar", "Prozess-Schreiblast nicht messbar"}, {}),
              "Taktwerk – Überwachung · 2026-01-05 14:03:07 · nur lesen\n"
              "CPU gesamt 0.0 % · höchster Kern 0.0 %\n"
              "RAM frei 0.0 GB · Commit 0.0 / 0.0 GB\n"
              "Auslagerung ? % (≈ 0.0 GB) · Spitze seit Start ? %\n"
              "Seitenausgabe ? /s\n"
              "Summe heute (Schätzung, kein SMART-Vergleich): noch keine Messung\n"
              "Ein-/Ausgabe (Platte und Netz): keine Messung\n"
              "WSL-VM: kein Zähler vmmemWSL gefunden (WSL aus?)\n"
              "Hinweis: Seitenausgabe nicht messbar\n"
              "Hinweis: Prozess-Schreiblast nicht messbar\n");
}

TEST(MonitorReport, SmartAmountOnlyFromDisksThatHaveIt) {
    const auto disk = [](SmartKind kind, bool has_total, bool has_today, double today_gb) {
        SmartInfo info;
        info.kind = kind;
        info.model = "Muster SSD";
        info.has_written_total = has_total;
        info.has_written_today = has_today;
        info.written_today_gb = today_gb;
        return info;
    };
    const auto line_of = [](const std::vector<SmartInfo>& drives) {
        const std::string text = format_monitor_report(full_sample(), {}, drives);
        // Starts at the line after drive D, so the slice holds the daily amount and any wear lines
        // that follow it. It relies on full_sample listing D as its last drive.
        const std::size_t start = text.find("\n", text.find("Platte D:")) + 1;
        return text.substr(start, text.find("Ein-/Ausgabe") - start);
    };
    const std::string estimate = "Summe heute (Schätzung, kein SMART-Vergleich): C: 3.0 GB\n";
    EXPECT_EQ(line_of({}), estimate);
    // Without values, without a total or without a valid amount a disk does not count.
    EXPECT_EQ(line_of({disk(SmartKind::NoValues, true, true, 5), disk(SmartKind::WithTemperature, false, true, 5),
                       disk(SmartKind::NoTemperature, true, false, 5)}),
              estimate);
    // The two disks with a total and an amount give 1.25 + 0.5 = 1.75, printed as 1.8; the 9 GB of
    // the third are left out because it has no total. The SMART sum then replaces the estimate.
    SmartInfo worn = disk(SmartKind::WithTemperature, true, true, 1.25);
    worn.percent_used = 95;
    EXPECT_EQ(line_of({worn, disk(SmartKind::NoTemperature, true, true, 0.5),
                       disk(SmartKind::WithTemperature, false, true, 9)}),
              "Heute geschrieben (SMART): 1.8 GB\nSSD-Verschleiß Muster SSD: 95 % verbraucht (ROT)\n");
    // Wear is reported even for a disk without written amounts, so the estimate stays and the wear
    // line follows it. Here 85 % with 3 media errors gives GELB, where 95 % above gives ROT.
    SmartInfo aging = disk(SmartKind::WithTemperature, false, false, 0);
    aging.model = "X";
    aging.percent_used = 85;
    aging.media_errors = 3;
    EXPECT_EQ(line_of({aging}), estimate + "SSD-Verschleiß X: 85 % verbraucht, 3 Medienfehler (GELB)\n");
}

}  // namespace
}  // namespace tw
