/*
 * Checks the small text file that keeps the bytes written per drive for one day: reading it,
 * writing it and showing it in the report. Reading compares the date in the first line with the
 * given day and yields nothing for another day, then takes one "letter=amount" per line.
 */
#include "ueberwachung/write_day.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(WriteDay, FileOfTodayOnlyAndOnlyGoodAmounts) {
    struct Case {
        const char* name;
        const char* text;
        WrittenToday expected;
    };
    // 1e999 is too large for a double and is skipped like inf, while -0 is not below zero and
    // counts as 0.
    const Case cases[] = {
        {"the documented example", "2026-01-05 heute\nC=1234567\nD=abc\n=5\n", {{'C', 1234567}}},
        {"yesterday", "2026-01-04 heute\nC=1\n", {}},
        {"a date followed by nothing", "2026-01-05\r\nC=2.5\r\n", {{'C', 2.5}}},
        {"later line wins, not finite or negative skipped",
         "2026-01-05 heute\nC=1\nC=7\nD=-1\nE=inf\nF=nan\nG=1e999\nH=\nI=-0\n",
         {{'C', 7}, {'I', 0}}},
        {"partly written", "2026-01-05 heute\nC=12", {{'C', 12}}},
        {"empty", "", {}},
        {"lines without '=' ", "2026-01-05 heute\nC\nDx5\n", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_write_day(c.text, "2026-01-05"), c.expected) << c.name;
}

TEST(WriteDay, WrittenAsWholeBytesAndReadBack) {
    const WrittenToday written = {{'C', 1234567.6}, {'D', 0}};
    const std::string text = format_write_day("2026-01-05", written);
    // Amounts are rounded, not cut: 1234567.6 becomes 1234568, and that is what comes back.
    EXPECT_EQ(text, "2026-01-05 heute\nC=1234568\nD=0\n");
    EXPECT_EQ(parse_write_day(text, "2026-01-05"), (WrittenToday{{'C', 1234568}, {'D', 0}}));
}

TEST(WriteDay, TextForTheReport) {
    EXPECT_EQ(written_today_text({}), "noch keine Messung");
    // Drives appear in letter order whatever the order given, and a GB is 1024³ bytes.
    EXPECT_EQ(written_today_text({{'D', 1.25 * 1024 * 1024 * 1024}, {'C', 0}}), "C: 0.0 GB · D: 1.2 GB");
}

}  // namespace
}  // namespace tw
