/*
 * Checks the functions that turn a SmartInfo into display text, a drive key, a daily amount and an
 * alarm. The day test passes one SmartDayState through successive calls, so each expectation there
 * rests on the calls before it. The alarm tests build records with drive() and compare level,
 * message and colour word, first for single drives and then for a list.
 */
#include "smart/smart_info.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(SmartInfo, ConnectionTextsAndDriveKey) {
    EXPECT_EQ(connection_text(17), "NVMe intern");
    EXPECT_EQ(connection_text(7), "USB");
    EXPECT_EQ(connection_text(11), "SATA");
    EXPECT_EQ(connection_text(1), "Anschluss ?");
    SmartInfo info;
    info.model = "Platte 2";
    info.drive_number = 2;
    // Without a serial the key joins model and drive number, so two drives of the same model stay
    // apart; once a serial is set it replaces both.
    EXPECT_EQ(drive_key(info), "Platte 2-2");
    info.serial = "S7KH";
    EXPECT_EQ(drive_key(info), "S7KH");
}

TEST(SmartInfo, WrittenTodayAcrossADayChange) {
    SmartDayState state;
    // First sight ever: no baseline, nothing to compare.
    EXPECT_EQ(written_today(state, "2026-03-14", "A", 10.0), std::nullopt);
    // The state holds the day, the baselines of that day and the last value per drive. A first
    // sight fills in just the last value, so later calls on the same day still have no baseline.
    EXPECT_EQ(state, (SmartDayState{"2026-03-14", {}, {{"A", 10.0}}}));
    EXPECT_EQ(written_today(state, "2026-03-14", "A", 10.5), std::nullopt);

    // The next day counts from the last value of the day before.
    EXPECT_NEAR(*written_today(state, "2026-03-15", "A", 10.75), 250.0, 1e-9);
    // The baseline is 10.5, not the first value of the new day: (10.75 - 10.5) TB * 1000 = 250 GB,
    // and 11.0 then gives 500 GB.
    EXPECT_EQ(state.start, (std::map<std::string, double>{{"A", 10.5}}));
    EXPECT_NEAR(*written_today(state, "2026-03-15", "A", 11.0), 500.0, 1e-9);
    // A drive new today has no baseline; a total that went down counts as 0.
    EXPECT_EQ(written_today(state, "2026-03-15", "B", 1.0), std::nullopt);
    // 9.0 lies below the baseline 10.5; the difference is cut off at 0 instead of giving -1500 GB.
    EXPECT_EQ(*written_today(state, "2026-03-15", "A", 9.0), 0.0);

    // Days without the program: the baseline is the last value seen.
    EXPECT_NEAR(*written_today(state, "2026-03-20", "B", 1.25), 250.0, 1e-9);
    EXPECT_EQ(state.day, "2026-03-20");
}

SmartInfo drive(std::uint8_t used, std::uint8_t critical, std::uint64_t media,
                SmartKind kind = SmartKind::NoTemperature, const char* model = "SSD") {
    SmartInfo info;
    info.kind = kind;
    info.model = model;
    info.percent_used = used;
    info.critical_warning = critical;
    info.media_errors = media;
    return info;
}

TEST(SmartInfo, AlarmLevelsAndTexts) {
    struct Case {
        SmartInfo info;
        DriveAlarm expected;
        const char* word;
    };
    // The rows pin both sides of each limit: 79 is green, 80 to 94 yellow, 95 red. Media errors
    // alone raise 3 % to yellow, a critical warning raises it to red. In the last row the kind
    // without values suppresses the alarm, while health_word still judges the 100 %.
    const Case cases[] = {
        {drive(79, 0, 0), {}, "GRÜN"},
        {drive(80, 0, 0), {SmartAlarmLevel::Yellow, "SSD-Verschleiß SSD: 80 % verbraucht (GELB)"}, "GELB"},
        {drive(94, 0, 0), {SmartAlarmLevel::Yellow, "SSD-Verschleiß SSD: 94 % verbraucht (GELB)"}, "GELB"},
        {drive(95, 0, 0), {SmartAlarmLevel::Red, "SSD-Verschleiß SSD: 95 % verbraucht (ROT)"}, "ROT"},
        {drive(3, 0, 2),
         {SmartAlarmLevel::Yellow, "SSD-Verschleiß SSD: 3 % verbraucht, 2 Medienfehler (GELB)"},
         "GELB"},
        {drive(3, 0x01, 0), {SmartAlarmLevel::Red, "SSD-Verschleiß SSD: 3 % verbraucht (ROT)"}, "ROT"},
        {drive(100, 0, 0, SmartKind::NoValues), {}, "ROT"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drive_alarm(c.info), c.expected) << int(c.info.percent_used);
        EXPECT_EQ(health_word(c.info), c.word) << int(c.info.percent_used);
    }
}

TEST(SmartInfo, WorstAlarmTakesTheFirstDriveAtTheHighestLevel) {
    EXPECT_EQ(worst_drive_alarm({}), DriveAlarm{});
    const std::vector<SmartInfo> drives = {
        drive(99, 0, 0, SmartKind::NoValues, "Ohne Werte"), drive(85, 0, 0, SmartKind::NoTemperature, "Gelb"),
        drive(96, 0, 0, SmartKind::WithTemperature, "Rot 1"), drive(3, 1, 0, SmartKind::NoTemperature, "Rot 2"),
        drive(10, 0, 0, SmartKind::NoTemperature, "Grün")};
    // The 99 % drive has no values and is passed over; Rot 1 and Rot 2 are equally red, so list
    // order decides.
    EXPECT_EQ(worst_drive_alarm(drives),
              (DriveAlarm{SmartAlarmLevel::Red, "SSD-Verschleiß Rot 1: 96 % verbraucht (ROT)"}));
    EXPECT_EQ(worst_drive_alarm({drives[0], drives[1], drives[4]}).text, "SSD-Verschleiß Gelb: 85 % verbraucht (GELB)");
}

}  // namespace
}  // namespace tw
