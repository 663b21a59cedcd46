/*
 * Compares the CSV export of the history with an expected text byte for byte, and the proposed
 * file name with one example. Samples are built by hand: append one, fill it with empty values,
 * then set single series. The export gets the time of the newest sample and a function that splits
 * a time into its parts, and counts back one second per row.
 */
#include "verlauf/history_csv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <chrono>

namespace tw {
namespace {

// UTC stands in for the local time, so the test reads the same everywhere.
LocalTime utc_at(std::int64_t unix_s) {
    using namespace std::chrono;
    const sys_seconds moment{seconds{unix_s}};
    const sys_days day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss time{moment - day};
    return {static_cast<int>(date.year()),
            static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()),
            static_cast<int>(time.seconds().count())};
}

// Only for series that exist: gpu_series and drive_series return nothing for a number out of
// range, and that must not be dereferenced.
void set(HistoryValues& values, std::optional<std::size_t> series, float value) {
    values[*series] = value;
}

// Three seconds across midnight: two cards (the third never had a value),
// gaps as empty fields, two drives, decimal commas, negative zero as "0".
TEST(HistoryCsv, ThreeSecondsAcrossMidnightByteExact) {
    HistoryCopy copy;
    // Two letters give two drive columns, for drives 1 and 2.
    copy.drives = "CE";
    HistoryValues& first = copy.samples.append();
    first = empty_history_values();
    set(first, gpu_series(1, GpuMetric::hotspot), 71);
    set(first, gpu_series(1, GpuMetric::temp), 60);
    set(first, gpu_series(1, GpuMetric::clock), 2480);
    set(first, gpu_series(1, GpuMetric::vram), 11.234f);
    set(first, gpu_series(1, GpuMetric::power), 312.26f);
    set(first, gpu_series(1, GpuMetric::load), 97);
    set(first, kCpuLoadSeries, 12.5f);
    set(first, kCpuClockSeries, 4.376f);
    set(first, kSsdWriteSeries, 1234.5f);
    set(first, drive_series(1), 0.04f);
    HistoryValues& second = copy.samples.append();
    second = empty_history_values();
    set(second, gpu_series(1, GpuMetric::clock), 2500);
    set(second, gpu_series(2, GpuMetric::power), -0.0f);
    set(second, drive_series(2), 0);
    set(second, drive_series(3), 5);  // no letter: no column
    // A second without any value still gets its row: the time and 17 semicolons for 18 columns.
    copy.samples.append() = empty_history_values();
    const std::int64_t newest = 1'799'020'801;  // 2027-01-04 00:00:01 UTC
    ASSERT_EQ(utc_at(newest).hour, 0);

    const std::string header =
        "\xEF\xBB\xBFZeit;GPU 1 Hotspot °C;GPU 1 Temperatur Kante °C;GPU 1 Takt MHz;GPU 1 VRAM GB;GPU 1 Leistung W;"
        "GPU 1 Last %;GPU 2 Hotspot °C;GPU 2 Temperatur Kante °C;GPU 2 Takt MHz;GPU 2 VRAM GB;GPU 2 Leistung W;GPU 2 "
        "Last %;CPU Last %;CPU Takt GHz;Schreiben gesamt MB/s;C: Schreiben MB/s;E: Schreiben MB/s\r\n";
    // Decimals depend on the column: 11.234 GB becomes "11,23", but 312.26 W becomes "312,3".
    EXPECT_EQ(history_csv(copy, newest, utc_at),
              header +
                  "2027-01-03 23:59:59;71;60;2480;11,23;312,3;97;;;;;;;12,5;4,38;1234,5;0,0;\r\n"
                  "2027-01-04 00:00:00;;;2500;;;;;;;;0,0;;;;;;0,0\r\n"
                  "2027-01-04 00:00:01;;;;;;;;;;;;;;;;;\r\n");

    // Without samples only the header remains, and the columns for cards and drives drop out.
    HistoryCopy empty;
    EXPECT_EQ(history_csv(empty, newest, utc_at), "\xEF\xBB\xBFZeit;CPU Last %;CPU Takt GHz;Schreiben gesamt MB/s\r\n");
}

TEST(HistoryCsv, FileNameCarriesTheMinute) {
    // The seconds are cut off, not rounded, and a dot separates the time because Windows forbids
    // colons in file names.
    EXPECT_EQ(history_csv_file_name({2027, 1, 4, 9, 5, 59}), "Taktwerk-Verlauf 2027-01-04 09.05.csv");
}

}  // namespace
}  // namespace tw
