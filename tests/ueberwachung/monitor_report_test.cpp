#include "ueberwachung/monitor_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tw {
namespace {

using nlohmann::json;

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

// Built, printed and read back as a consumer would.
json read_back(const SystemSample& sample, const std::vector<std::string>& errors,
               const std::vector<SmartInfo>& drives) {
    return json::parse(monitor_report_json(sample, errors, drives).dump());
}

TEST(MonitorReportJson, EveryMemberOfAFullSample) {
    EXPECT_EQ(read_back(full_sample(), {"GPU-Speicher für luid_x nicht messbar"}, {}), json::parse(R"j({
        "time": "2026-01-05 14:03:07",
        "cpu_total_percent": 12.34, "cpu_max_core_percent": 87.65,
        "ram_free_gb": 9.96, "commit_used_gb": 14.25, "commit_limit_gb": 40.0, "pagefile_used_gb": 1.26,
        "paging_usage_percent": 5.55, "paging_peak_percent": 9.0, "page_output_per_s": 0.0,
        "drives": [{"letter": "C", "write_mb_s": 24.51}, {"letter": "D", "write_mb_s": 0.0}],
        "written_today_smart_gb": null,
        "written_today_estimate": [{"letter": "C", "written_gb": 3.0}],
        "wear_alarm": null,
        "top_writers": [{"name": "WSL (vmmemWSL)", "write_mb_s": 3.456}, {"name": "chrome", "write_mb_s": 1.0}],
        "vm_processes": [{"name": "vmmemWSL", "write_mb_s": 3.456}, {"name": "vmwp", "write_mb_s": 0.0}],
        "wsl_vm_write_mb_s": 0.125,
        "gpu_memory": [
            {"label": "GPU 1", "card_number": 1, "matched": true,
             "dedicated_used_gb": 3.5, "dedicated_total_gb": 24.0, "shared_used_gb": 0.25},
            {"label": "AMD-Adapter (nicht eindeutig zugeordnet, Kennung luid_0x00000000_0x0000D00F_phys_0)",
             "card_number": null, "matched": false,
             "dedicated_used_gb": 0.0, "dedicated_total_gb": 16.0, "shared_used_gb": 0.0}],
        "notes": ["GPU-Speicher für luid_x nicht messbar"]
    })j"));
}

TEST(MonitorReportJson, WhatCannotBeMeasuredIsNullNotZero) {
    SystemSample sample;
    sample.time = "2026-01-05 14:03:07";
    const json document = read_back(sample, {"Seitenausgabe nicht messbar"}, {});
    for (const char* member : {"paging_usage_percent", "paging_peak_percent", "page_output_per_s", "wsl_vm_write_mb_s",
                               "written_today_smart_gb", "wear_alarm"}) {
        ASSERT_TRUE(document.contains(member)) << member;
        EXPECT_TRUE(document[member].is_null()) << member;
    }
    for (const char* member : {"drives", "written_today_estimate", "top_writers", "vm_processes", "gpu_memory"}) {
        EXPECT_EQ(document[member], json::array()) << member;
    }
    EXPECT_EQ(document["notes"], json::array({"Seitenausgabe nicht messbar"}));
}

TEST(MonitorReportJson, SmartAmountAndWearAlarmAsInTheText) {
    const auto disk = [](SmartKind kind, bool has_today, double today_gb, std::uint8_t used) {
        SmartInfo info;
        info.kind = kind;
        info.model = "Muster SSD";
        info.has_written_total = true;
        info.has_written_today = has_today;
        info.written_today_gb = today_gb;
        info.percent_used = used;
        return info;
    };
    const json document =
        read_back(full_sample(), {},
                  {disk(SmartKind::WithTemperature, true, 1.25, 85), disk(SmartKind::NoTemperature, true, 0.5, 96),
                   disk(SmartKind::NoValues, true, 9, 99), disk(SmartKind::WithTemperature, false, 7, 1)});
    EXPECT_EQ(document["written_today_smart_gb"], 1.75);
    // The monitor's own estimate stays beside it.
    EXPECT_EQ(document["written_today_estimate"], json::parse(R"j([{"letter": "C", "written_gb": 3.0}])j"));
    EXPECT_EQ(document["wear_alarm"],
              json::parse(R"j({"level": "red", "text": "SSD-Verschleiß Muster SSD: 96 % verbraucht (ROT)"})j"));
    EXPECT_EQ(read_back(full_sample(), {}, {disk(SmartKind::WithTemperature, false, 0, 80)})["wear_alarm"]["level"],
              "yellow");
}

}  // namespace
}  // namespace tw
