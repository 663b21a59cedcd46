/*
 * Checks the JSON file that carries drive values, the day file from which the amount written today
 * is worked out, and read_smart, which ties them together. A fresh smart.json is used as it
 * stands; otherwise the drives are asked directly. The day file is then saved only if persist is
 * set. The fixture points the data folder at a test folder and replaces the drives and tools,
 * whose recorded calls show which path was taken.
 */
#include "smart/smart_files.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "base/app_paths.h"
#include "base/system.h"
#include "smart_bytes.h"
#include "smart_tools.h"
#include "support/test_folder.h"

namespace tw {
namespace {

// The fixed "now" from which ages are computed. The same number stands as a literal in
// kExpectedJson and in WrongValuesReadAsNothing, so all three must change together.
constexpr std::int64_t kNow = 1'773'500'000;

SmartInfo nvme_drive() {
    SmartInfo info;
    info.kind = SmartKind::WithTemperature;
    info.temperature_c = 41;
    info.has_limits = true;
    info.warning_limit_c = 82;
    info.critical_limit_c = 85;
    info.tb_written = 1.5;
    // JSON has no NaN. It is written as null, and reading null back gives 0, so this field does
    // not survive the round trip.
    info.tb_read = std::nan("");
    info.power_on_hours = 1200;
    info.power_cycles = 300;
    info.unsafe_shutdowns = 12;
    info.has_written_total = true;
    info.percent_used = 4;
    info.available_spare = 100;
    info.model = "Samsung SSD 990 PRO 2TB";
    info.serial = "S7KH";
    info.bus_type = kBusNvme;
    return info;
}

// kind keeps its default, which the writer turns into "werte": null while model, bus and note are
// still stored.
SmartInfo drive_without_values() {
    SmartInfo info;
    info.model = "Platte 1";
    info.drive_number = 1;
    info.bus_type = 1;
    info.note = "kein Gesundheitslog lesbar (Windows-Fehler 50)";
    return info;
}

// Compared as text, so key order, the indent of two, the ".0" on whole doubles and the final
// newline are all part of the format. "grenzen_c" holds the warning limit first, then the critical
// one.
constexpr const char* kExpectedJson = R"json({
  "platten": [
    {
      "bus": 17,
      "hinweis": "",
      "modell": "Samsung SSD 990 PRO 2TB",
      "nr": 0,
      "seriennr": "S7KH",
      "werte": {
        "betriebsstunden": 1200,
        "einschaltungen": 300,
        "grenzen_c": [
          82.0,
          85.0
        ],
        "kritisch": 0,
        "medienfehler": 0,
        "schreib_menge": true,
        "spare_pct": 100,
        "tb_gelesen": null,
        "tb_geschrieben": 1.5,
        "temp_c": 41.0,
        "unsichere_aus": 12,
        "verbraucht_pct": 4
      }
    },
    {
      "bus": 1,
      "hinweis": "kein Gesundheitslog lesbar (Windows-Fehler 50)",
      "modell": "Platte 1",
      "nr": 1,
      "seriennr": "",
      "werte": null
    }
  ],
  "zeit": 1773500000
}
)json";

TEST(SmartJson, WrittenWithSortedKeysAndReadBack) {
    const std::vector<SmartInfo> drives = {nvme_drive(), drive_without_values()};
    EXPECT_EQ(smart_json_text(drives, kNow), kExpectedJson);

    // Reads the fixed text rather than the writer's output, so that an error made the same way in
    // writer and reader cannot cancel out.
    const auto read = parse_fresh_smart_json(kExpectedJson, kNow);
    ASSERT_TRUE(read);
    SmartInfo expected = nvme_drive();
    expected.tb_read = 0;  // not finite: written as null
    EXPECT_EQ(*read, (std::vector<SmartInfo>{expected, drive_without_values()}));
}

TEST(SmartJson, Freshness) {
    // zeit is inserted as raw JSON text, which lets the cases pass strings, fractions and numbers
    // that no integer type holds.
    const auto file = [](const std::string& zeit, const std::string& platten = "[]") {
        return R"({"platten": )" + platten + R"(, "zeit": )" + zeit + "}";
    };
    // A drive with so few keys is accepted by the reader, so only the number of entries can cause
    // the refusal.
    std::string seventeen = "[";
    for (int i = 0; i < 17; ++i) seventeen += std::string(i ? "," : "") + R"({"nr": 0})";
    seventeen += "]";
    struct Case {
        const char* name;
        std::string text;
        bool fresh;
    };
    // Both limits are inclusive: 1800 s old and 60 s ahead still count. 18446744073709551615 does
    // not fit a signed 64-bit integer and could turn into -1 if converted unchecked, so range has
    // to be tested on the parsed number. A fault in the structure rejects the whole file instead
    // of dropping one drive.
    const Case cases[] = {
        {"1800 s old", file(std::to_string(kNow - 1800)), true},
        {"1801 s old", file(std::to_string(kNow - 1801)), false},
        {"60 s ahead", file(std::to_string(kNow + 60)), true},
        {"61 s ahead", file(std::to_string(kNow + 61)), false},
        {"far in the future", file("18446744073709551615"), false},
        {"written as floating point", file(std::to_string(kNow) + ".0"), true},
        {"fraction", file(std::to_string(kNow) + ".5"), false},
        {"negative", file("-5"), false},
        {"huge", file("1e300"), false},
        {"beyond double", file("1e999"), false},
        {"string", file("\"" + std::to_string(kNow) + "\""), false},
        {"no zeit", R"({"platten": []})", false},
        {"platten not an array", file(std::to_string(kNow), "{}"), false},
        {"a drive that is no object", file(std::to_string(kNow), "[1]"), false},
        {"more drives than there can be", file(std::to_string(kNow), seventeen), false},
        {"not JSON", "{\"zeit\": ", false},
        {"array", "[]", false},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_fresh_smart_json(c.text, kNow).has_value(), c.fresh) << c.name;
}

TEST(SmartJson, WrongValuesReadAsNothing) {
    // In a file that is fresh and well formed, a wrong value costs only its own field. 300
    // percent, -1 and 1e30 are out of range and 2.5 is no whole number, but 7.0 is taken as 7. A
    // pair of limits needs two entries, so [70] gives none.
    const std::string text = R"({"zeit": 1773500000, "platten": [
      {"bus": "17", "hinweis": 5, "modell": "M", "nr": 3, "seriennr": null,
       "werte": {"temp_c": "40", "grenzen_c": [70], "verbraucht_pct": 300, "kritisch": -1,
                 "betriebsstunden": 1e30, "einschaltungen": 7.0, "medienfehler": 2.5,
                 "tb_geschrieben": -1, "tb_gelesen": "viel", "schreib_menge": 1,
                 "spare_pct": 99}},
      {"modell": "N", "werte": 7},
      {"werte": {"temp_c": -3.5, "grenzen_c": [70, 80.5, 90], "unsichere_aus": 18446744073709551615}}
    ]})";
    const auto drives = parse_fresh_smart_json(text, kNow);
    ASSERT_TRUE(drives);
    ASSERT_EQ(drives->size(), 3u);
    SmartInfo lenient;
    // "werte" is an object, so the drive has values. As its temp_c is a string, they come without
    // a temperature.
    lenient.kind = SmartKind::NoTemperature;
    lenient.model = "M";
    lenient.drive_number = 3;
    lenient.power_cycles = 7;
    lenient.available_spare = 99;
    EXPECT_EQ((*drives)[0], lenient);
    // The 7 in place of an object removes the values but keeps the drive in the list.
    EXPECT_EQ((*drives)[1].kind, SmartKind::NoValues);
    EXPECT_EQ((*drives)[2].kind, SmartKind::WithTemperature);
    EXPECT_DOUBLE_EQ((*drives)[2].temperature_c, -3.5);
    EXPECT_TRUE((*drives)[2].has_limits);
    // Only the first two entries of "grenzen_c" are used; the 90 is ignored.
    EXPECT_DOUBLE_EQ((*drives)[2].critical_limit_c, 80.5);
    EXPECT_EQ((*drives)[2].unsafe_shutdowns, std::numeric_limits<std::uint64_t>::max());
}

TEST(SmartDayStateFile, TextAndLenientReading) {
    // The initialiser gives date, start values and last values in that order, whereas the text
    // sorts its keys and so puts "letzter" before "start".
    const SmartDayState state{"2026-03-14", {{"S7KH", 10.5}}, {{"Platte 1-1", 2.0}, {"S7KH", 10.75}}};
    EXPECT_EQ(day_state_text(state), R"({
  "datum": "2026-03-14",
  "letzter": {
    "Platte 1-1": 2.0,
    "S7KH": 10.75
  },
  "start": {
    "S7KH": 10.5
  }
}
)");
    EXPECT_EQ(parse_day_state(day_state_text(state)), state);
    // Bad parts are dropped one by one: "a" goes because its value is a string, "b" stays, and the
    // array in place of an object reads as an empty map.
    EXPECT_EQ(parse_day_state(R"({"datum": 5, "start": {"a": "1", "b": 2}, "letzter": [1]})"),
              (SmartDayState{"", {{"b", 2.0}}, {}}));
    EXPECT_EQ(parse_day_state("kaputt"), SmartDayState{});
}

class ReadSmartTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::FakeDrive& drive = drives_.drives[0];
        drive.descriptor = testing::descriptor(kBusNvme, "", "Eigene SSD", "EIGEN");
        testing::HealthLog log;
        log.units_written_low = 10'000'000;  // 5.12 TB
        drive.health_log = {0, testing::protocol_answer(log.bytes(), 512)};
    }
    // A failed ASSERT here leaves only this helper, not the test that called it.
    void write(const char* name, const std::string& text) {
        ASSERT_TRUE(create_folders(app_paths::data_folder()));
        ASSERT_TRUE(write_file_atomic(app_paths::data_file(name), text));
    }
    // A missing file reads as "", so it looks the same as an empty one.
    std::string day_file() const { return read_file(app_paths::data_file("smart-tag.json")).value_or(""); }
    // The date is fixed too. A stored state counts as today's only if it carries 2026-03-15.
    std::vector<SmartInfo> read(bool persist, std::int64_t now = kNow) {
        return read_smart({tools_, drives_}, persist, {now, "2026-03-15"});
    }

    testing::TestFolder root_;
    // Members are constructed in order of declaration, so this must stay below root_, whose path
    // it needs.
    testing::ScopedEnvironment env_{"TAKTWERK_INSTALL_WURZEL", root_.path()};
    testing::SmartTools tools_;
    testing::FakeDrives drives_;
};

TEST_F(ReadSmartTest, AFreshFileIsUsedWithTheDaysAmount) {
    SmartInfo from_task = nvme_drive();
    // The day started at 11.0 TB, so 11.25 - 11.0 = 0.25 TB, the 250 GB expected below.
    from_task.tb_written = 11.25;
    write("smart.json", smart_json_text({from_task, drive_without_values()}, kNow - 1800));
    const std::string tag = day_state_text({"2026-03-15", {{"S7KH", 11.0}}, {{"S7KH", 11.1}}});
    write("smart-tag.json", tag);

    const auto drives = read(false);
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].model, "Samsung SSD 990 PRO 2TB");
    EXPECT_TRUE(drives[0].has_written_today);
    EXPECT_NEAR(drives[0].written_today_gb, 250, 1e-9);
    EXPECT_FALSE(drives[1].has_written_today);
    // No drive opened and no tool called: the values came from the file alone.
    EXPECT_TRUE(drives_.opened.empty());
    EXPECT_TRUE(tools_.calls.empty());
    EXPECT_EQ(day_file(), tag);  // not persisted

    read(true);
    // Saving moves only the last value, from 11.1 to 11.25. The start must stay at 11.0 or the
    // day's amount would begin again from zero.
    EXPECT_EQ(parse_day_state(day_file()), (SmartDayState{"2026-03-15", {{"S7KH", 11.0}}, {{"S7KH", 11.25}}}));
}

TEST_F(ReadSmartTest, StaleOrMissingFileReadsTheDrives) {
    // One second over the limit. The stored model differs from that of the drive, so the name
    // shows which source was used.
    write("smart.json", smart_json_text({nvme_drive()}, kNow - 1801));
    auto drives = read(true);
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].model, "Eigene SSD");
    EXPECT_FALSE(drives[0].has_written_today);
    EXPECT_EQ(tools_.calls.size(), 1u);  // PowerShell, once
    // On first sight of a drive only its last value is stored. Without a start value there is no
    // amount for today, hence has_written_today is false above.
    EXPECT_EQ(parse_day_state(day_file()), (SmartDayState{"2026-03-15", {}, {{"EIGEN", 5.12}}}));

    // Unchanged state: the file is not written again.
    ASSERT_TRUE(remove_file(app_paths::data_file("smart-tag.json")));
    // The trailing space is a marker: it parses to the same state, but a rewrite would remove it.
    write("smart-tag.json", day_state_text({"2026-03-15", {}, {{"EIGEN", 5.12}}}) + " ");
    read(true);
    EXPECT_TRUE(day_file().ends_with(" "));
}

TEST_F(ReadSmartTest, WriteSmartJsonThenItIsFresh) {
    const auto written = write_smart_json({tools_, drives_}, {kNow, "2026-03-15"});
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, "smart.json geschrieben: 1 Platte(n)");
    // Writing smart.json leaves the day file alone; only read_smart with persist set saves it.
    EXPECT_FALSE(file_exists(app_paths::data_file("smart-tag.json")));
    // With no drives left to ask, a result can come only from the file just written.
    drives_.drives.clear();
    drives_.opened.clear();
    const auto drives = read(false, kNow + 30);
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].model, "Eigene SSD");
    EXPECT_TRUE(drives_.opened.empty());
}

TEST_F(ReadSmartTest, WriteFailsWhenTheDataFolderCannotBeMade) {
    write("blocker", "");
    // "blocker" is a regular file, so no folder can be created below it. Its path is worked out
    // before the variable changes and therefore still lies in the first root.
    const testing::ScopedEnvironment blocked("TAKTWERK_INSTALL_WURZEL",
                                             join_path(app_paths::data_file("blocker"), "x"));
    const auto written = write_smart_json({tools_, drives_}, {kNow, "2026-03-15"});
    EXPECT_FALSE(written);
}

}  // namespace
}  // namespace tw
