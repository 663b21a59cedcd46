/*
 * Pins down, character by character, the text and the JSON made from a list of drives. One fully
 * filled drive is the base from which the other forms are derived, and the same four forms go
 * through both outputs. A counter that is not available becomes a dash or question mark in the
 * text and null in the JSON. The remaining tests take a drive without values and an empty list,
 * both without the task, and expect the hint about reading SMART without admin rights.
 */
#include "smart/smart_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tw {
namespace {

using nlohmann::json;

// Ends in a line break because the text report is built from whole lines; the JSON test cuts it
// off again.
constexpr const char* kHintLine =
    "SMART ohne Admin nicht lesbar – „SMART freischalten“ im Fenster richtet eine Aufgabe ein "
    "(eine UAC-Abfrage).\n";

// media_errors and critical_warning keep their defaults here; the reports expect 0 media errors
// and green for this drive.
SmartInfo with_values() {
    SmartInfo info;
    info.kind = SmartKind::WithTemperature;
    info.model = "Samsung SSD 990 PRO 2TB";
    info.bus_type = kBusNvme;
    info.percent_used = 4;
    info.has_written_total = true;
    // Has more digits than the text shows: 12,3 there, the full 12.345 in the JSON.
    info.tb_written = 12.345;
    info.has_written_today = true;
    // Exactly halfway between two shown values; the text is expected to give 3,2, not 3,3.
    info.written_today_gb = 3.25;
    info.power_on_hours = 1200;
    info.unsafe_shutdowns = 12;
    return info;
}

// Full values, counters without totals, a red drive, one without a log.
std::vector<SmartInfo> every_drive_form() {
    SmartInfo counters = with_values();
    counters.model = "CT1000MX500SSD1";
    counters.bus_type = kBusSata;
    // Only the flags are cleared. tb_written still holds 12.345 and written_today_gb 3.25, so a
    // report that looked at the numbers instead of the flags would fail.
    counters.has_written_total = false;
    counters.has_written_today = false;
    counters.percent_used = 81;
    SmartInfo red = with_values();
    red.model = "Alt";
    red.bus_type = kBusUsb;
    // Both this and the media errors are set, so the drive does not tell which of the two makes it
    // red.
    red.critical_warning = 1;
    red.media_errors = 2;
    red.has_written_today = false;
    // No values are filled in, so the note takes the place of all counters and of the colour. Bus
    // type 1 has no name in the report and gives "Anschluss ?".
    SmartInfo none;
    none.model = "Platte 3";
    none.bus_type = 1;
    none.note = "kein Gesundheitslog lesbar (Windows-Fehler 50)";
    return {with_values(), counters, red, none};
}

TEST(SmartReport, EveryLineForm) {
    EXPECT_EQ(smart_report_text(every_drive_form(), true),
              "Samsung SSD 990 PRO 2TB · NVMe intern · 4 % verbraucht · 12,3 TB geschrieben · "
              "heute 3,2 GB · 1200 h Betrieb · 12 unsichere Abschaltungen · Medienfehler 0 · GRÜN\n"
              "CT1000MX500SSD1 · SATA · 81 % verbraucht · TB geschrieben – · heute ? (kein "
              "Vergleich) · 1200 h Betrieb · 12 unsichere Abschaltungen · Medienfehler 0 · GELB\n"
              "Alt · USB · 4 % verbraucht · 12,3 TB geschrieben · heute ? (kein Vergleich) · "
              "1200 h Betrieb · 12 unsichere Abschaltungen · Medienfehler 2 · ROT\n"
              "Platte 3 · Anschluss ? · kein Gesundheitslog lesbar (Windows-Fehler 50)\n"
              "Aufgabe „Taktwerk SMART“: eingerichtet\n");
}

// An empty list gets a line of its own in place of the drives; hint and task line follow in both
// cases.
TEST(SmartReport, WithoutValuesTheHintFollows) {
    SmartInfo none;
    none.model = "Platte 0";
    none.note = "n";
    EXPECT_EQ(smart_report_text({none}, false), "Platte 0 · Anschluss ? · n\n" + std::string(kHintLine) +
                                                    "Aufgabe „Taktwerk SMART“: nicht eingerichtet\n");
    EXPECT_EQ(smart_report_text({}, false), "Keine physische Platte gefunden\n" + std::string(kHintLine) +
                                                "Aufgabe „Taktwerk SMART“: nicht eingerichtet\n");
}

// Goes through the written form, so the tests compare what a reader of the output gets. dump()
// throws on text that is not valid UTF-8.
json read_back(const std::vector<SmartInfo>& drives, bool task_exists) {
    return json::parse(smart_report_json(drives, task_exists).dump());
}

TEST(SmartReportJson, EveryDriveFormFieldByField) {
    std::vector<SmartInfo> drives = every_drive_form();
    // Left over in a drive without values: never reported.
    drives[3].percent_used = 7;
    drives[3].power_on_hours = 5;

    // Objects compare by key, so the order of fields is free, but a missing or additional field
    // fails. The order of the drives counts.
    EXPECT_EQ(read_back(drives, true), json::parse(R"j({
        "drives": [
            {"model": "Samsung SSD 990 PRO 2TB", "connection": "NVMe intern", "has_values": true, "note": null,
             "percent_used": 4, "written_tb": 12.345, "written_today_gb": 3.25, "power_on_hours": 1200,
             "unsafe_shutdowns": 12, "media_errors": 0, "health": "green"},
            {"model": "CT1000MX500SSD1", "connection": "SATA", "has_values": true, "note": null,
             "percent_used": 81, "written_tb": null, "written_today_gb": null, "power_on_hours": 1200,
             "unsafe_shutdowns": 12, "media_errors": 0, "health": "yellow"},
            {"model": "Alt", "connection": "USB", "has_values": true, "note": null,
             "percent_used": 4, "written_tb": 12.345, "written_today_gb": null, "power_on_hours": 1200,
             "unsafe_shutdowns": 12, "media_errors": 2, "health": "red"},
            {"model": "Platte 3", "connection": "Anschluss ?", "has_values": false,
             "note": "kein Gesundheitslog lesbar (Windows-Fehler 50)",
             "percent_used": null, "written_tb": null, "written_today_gb": null, "power_on_hours": null,
             "unsafe_shutdowns": null, "media_errors": null, "health": null}
        ],
        "admin_hint": null,
        "smart_task_exists": true
    })j"));
}

TEST(SmartReportJson, WithoutValuesTheHintIsThere) {
    SmartInfo none;
    none.model = "Platte 0";
    none.note = "n";
    // Drops the final line break, a single byte, so cutting by size is fine despite the UTF-8
    // text.
    const std::string hint = std::string(kHintLine).substr(0, std::string(kHintLine).size() - 1);
    const json one = read_back({none}, false);
    EXPECT_EQ(one["admin_hint"], hint);
    EXPECT_EQ(one["smart_task_exists"], false);
    // An ASSERT, because the next check indexes into the array.
    ASSERT_EQ(one["drives"].size(), 1u);
    EXPECT_EQ(one["drives"][0]["has_values"], false);
    const json empty = read_back({}, false);
    // No drives must give an empty array, not null.
    EXPECT_EQ(empty["drives"], json::array());
    EXPECT_EQ(empty["admin_hint"], hint);
}

}  // namespace
}  // namespace tw
