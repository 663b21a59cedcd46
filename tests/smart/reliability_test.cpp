/*
 * Checks how wear counters fetched through PowerShell reach a drive's SMART values. Raw output
 * goes through parse_reliability_output, read_reliability_counters adds the tool call and its exit
 * code, and merge_reliability copies the matching record into a SmartInfo. Tool results are canned
 * and records are built by hand, so each stage can be checked apart from the others. Whole structs
 * are compared in many places, which also catches a field that changed when it should not have.
 */
#include "smart/reliability.h"

#include <gtest/gtest.h>

#include "smart_tools.h"

namespace tw {
namespace {

TEST(ReliabilityCounters, PowershellOutputTable) {
    ReliabilityRecord full;
    full.device_id = 0;
    full.wear = 7;
    full.temperature_c = 38;
    full.power_on_hours = 1234;
    full.unsafe_shutdowns = 5;
    full.media_errors = 0;
    // Fields left at their defaults mean "not reported". Comparing with this record shows that
    // null, a string, a negative count and a fraction all leave the field as if it had been
    // missing.
    ReliabilityRecord only_id;
    only_id.device_id = 2;
    ReliabilityRecord capped;
    capped.device_id = 1;
    capped.wear = 100;
    ReliabilityRecord warm;
    warm.device_id = 3;
    warm.temperature_c = 41.5;

    struct Case {
        const char* name;
        std::string output;
        std::vector<ReliabilityRecord> expected;
    };
    // ConvertTo-Json writes a lone object without brackets, so one drive must parse like a list of
    // one. A bad DeviceId drops the whole record, while a bad counter drops only itself: DeviceId
    // 2 with Wear "12" still yields a record with just the id.
    const Case cases[] = {
        {"array",
         R"([{"DeviceId":0,"Wear":7,"Temperature":38,"PowerOnHours":1234,"UnsafeShutdownCount":5,"MediaErrors":0},)"
         R"({"DeviceId":2,"Wear":null,"Temperature":null}])",
         {full, only_id}},
        {"single object, with a line end and BOM",
         "\xEF\xBB\xBF{\"DeviceId\":0,\"Wear\":7,\"Temperature\":38,\"PowerOnHours\":1234,"
         "\"UnsafeShutdownCount\":5,\"MediaErrors\":0}\r\n",
         {full}},
        {"null", "null", {}},
        {"not JSON", "Get-PhysicalDisk : Der Begriff wurde nicht erkannt", {}},
        {"empty (Wine's stub)", "", {}},
        {"Wear 150 is capped", R"({"DeviceId":1,"Wear":150})", {capped}},
        {"DeviceId -1 and missing are skipped",
         R"([{"DeviceId":-1,"Wear":5},{"Wear":5},{"DeviceId":"1","Wear":5},7])",
         {}},
        {"Wear as a string is not taken",
         R"({"DeviceId":2,"Wear":"12","PowerOnHours":-3,"MediaErrors":1.5})",
         {only_id}},
        {"temperature any number", R"({"DeviceId":3,"Temperature":41.5})", {warm}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_reliability_output(c.output), c.expected) << c.name;
}

TEST(ReliabilityCounters, OnlyASuccessfulExitCounts) {
    testing::SmartTools tools;
    const std::string output = R"({"DeviceId":0,"Wear":7})";
    // The output is good in both runs and only the exit code differs, so the empty result can come
    // from nothing but the 1.
    tools.powershell = ToolRun{1, output, ""};
    EXPECT_TRUE(read_reliability_counters(tools).empty());
    tools.powershell = ToolRun{0, output, ""};
    ASSERT_EQ(read_reliability_counters(tools).size(), 1u);
    tools.powershell = fail("Das System kann die angegebene Datei nicht finden.");
    EXPECT_TRUE(read_reliability_counters(tools).empty());

    // Must stop the test here if nothing was recorded, because back() on an empty container is
    // undefined.
    ASSERT_FALSE(tools.calls.empty());
    EXPECT_EQ(tools.calls.back().tool, "WindowsPowerShell\\v1.0\\powershell");
    // The command is compared in full because the parser relies on its shape. The [int] cast
    // matters: a DeviceId that arrived as the string "1" would be skipped. A disk whose counter
    // query fails gives null properties, which read as not reported.
    EXPECT_EQ(
        tools.calls.back().args,
        std::vector<std::string>({"-NoProfile", "-NonInteractive", "-Command",
                                  "Get-PhysicalDisk | ForEach-Object { $c = $_ | Get-StorageReliabilityCounter "
                                  "-ErrorAction SilentlyContinue; [pscustomobject]@{ DeviceId = [int]$_.DeviceId; "
                                  "Wear = $c.Wear; Temperature = $c.Temperature; PowerOnHours = $c.PowerOnHours; "
                                  "UnsafeShutdownCount = $c.UnsafeShutdownCount; MediaErrors = $c.MediaErrors } } "
                                  "| ConvertTo-Json -Compress"}));
}

TEST(ReliabilityCounters, MergeRules) {
    SmartInfo without_values;
    without_values.drive_number = 1;
    without_values.model = "Platte 1";
    without_values.bus_type = kBusSata;
    without_values.note = "SATA-SMART ohne Admin nicht lesbar (Windows-Fehler 50)";

    ReliabilityRecord record;
    record.device_id = 1;
    record.wear = 12;
    record.temperature_c = 36;
    record.power_on_hours = 800;

    SmartInfo merged = without_values;
    // The record of drive 0 comes first with wear 90. Getting 12 proves that the match goes by
    // device_id and not by position.
    merge_reliability(merged, {ReliabilityRecord{.device_id = 0, .wear = 90}, record});
    EXPECT_EQ(merged.kind, SmartKind::WithTemperature);
    EXPECT_EQ(merged.percent_used, 12);
    EXPECT_DOUBLE_EQ(merged.temperature_c, 36);
    EXPECT_EQ(merged.power_on_hours, 800u);
    EXPECT_EQ(merged.unsafe_shutdowns, 0u);
    EXPECT_FALSE(merged.has_written_total);
    EXPECT_EQ(merged.model, "Platte 1");
    EXPECT_EQ(merged.bus_type, kBusSata);
    EXPECT_EQ(merged.note, "Werte aus dem Windows-Zuverlässigkeitszähler (ohne Schreibmenge)");

    // The first record of the drive decides, even when a later one has wear.
    SmartInfo first_without_wear = without_values;
    merge_reliability(first_without_wear, {ReliabilityRecord{.device_id = 1}, record});
    // Equality of the whole struct shows that a record without wear changes nothing, not even kind
    // or note.
    EXPECT_EQ(first_without_wear, without_values);

    // A drive with its own written total keeps its values.
    SmartInfo nvme = without_values;
    nvme.kind = SmartKind::NoTemperature;
    // The record offers 36 °C and this drive has no temperature, yet it is not filled in: the
    // merge is skipped as a whole, not field by field.
    nvme.has_written_total = true;
    nvme.percent_used = 3;
    nvme.note.clear();
    SmartInfo kept = nvme;
    merge_reliability(kept, {record});
    EXPECT_EQ(kept, nvme);

    // A SAT drive without temperature takes it; one with temperature keeps its own.
    SmartInfo sat = without_values;
    sat.kind = SmartKind::WithTemperature;
    sat.temperature_c = 29;
    merge_reliability(sat, {record});
    EXPECT_DOUBLE_EQ(sat.temperature_c, 29);
    EXPECT_EQ(sat.percent_used, 12);
}

}  // namespace
}  // namespace tw
