/*
 * Builds the CSV text from a history copy and saves it. columns_of decides once per export which
 * series appear, and header and rows both walk that list, so each line has the same fields in the
 * same order. history_csv does no file work and takes the time conversion as an argument;
 * write_history_csv supplies the real one.
 */
#include "verlauf/history_csv.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "base/system.h"
#include "base/text.h"

namespace tw {
namespace {

struct Column {
    std::size_t series;
    std::string header;
    int decimals;
};

struct MetricColumn {
    GpuMetric metric;
    const char* header;  // after "GPU n "
    int decimals;
};

// The card series in the order of the window's charts.
constexpr MetricColumn kCardColumns[] = {
    {GpuMetric::hotspot, "Hotspot °C", 0}, {GpuMetric::temp, "Temperatur Kante °C", 0},
    {GpuMetric::clock, "Takt MHz", 0},     {GpuMetric::vram, "VRAM GB", 2},
    {GpuMetric::power, "Leistung W", 1},   {GpuMetric::load, "Last %", 0},
};

// Stops at the first finite value; no samples means false. The index is unchecked, so series must
// stay below kHistorySeries.
bool holds_a_value(const HistorySamples& samples, std::size_t series) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::isfinite(samples[i][series])) return true;
    }
    return false;
}

// A card gets all six columns or none, and keeps its number: if only card 2 has values, the
// headers start at "GPU 2". Dereferencing gpu_series relies on card staying within
// 1..kHistoryCards.
std::vector<Column> columns_of(const HistoryCopy& copy) {
    std::vector<Column> columns;
    for (std::size_t card = 1; card <= kHistoryCards; ++card) {
        bool any = false;
        for (const MetricColumn& c : kCardColumns)
            any = any || holds_a_value(copy.samples, *gpu_series(card, c.metric));
        if (!any) continue;
        for (const MetricColumn& c : kCardColumns) {
            columns.push_back(
                {*gpu_series(card, c.metric), "GPU " + std::to_string(card) + " " + c.header, c.decimals});
        }
    }
    // The CPU and total-write columns appear even when they hold no value.
    columns.push_back({kCpuLoadSeries, "CPU Last %", 1});
    columns.push_back({kCpuClockSeries, "CPU Takt GHz", 2});
    columns.push_back({kSsdWriteSeries, "Schreiben gesamt MB/s", 1});
    // The position of a letter picks the series: with drives "CE", E labels drive 2. The second
    // bound keeps drive_series from returning nothing.
    for (std::size_t i = 0; i < copy.drives.size() && i < kHistoryDrives; ++i) {
        columns.push_back({*drive_series(i + 1), std::string(1, copy.drives[i]) + ": Schreiben MB/s", 1});
    }
    return columns;
}

}  // namespace

std::string history_csv(const HistoryCopy& copy, std::int64_t newest_unix_s,
                        const std::function<LocalTime(std::int64_t)>& local_time_at) {
    const std::vector<Column> columns = columns_of(copy);
    // The hex escape ends at "Z" because that is no hex digit; a heading starting with A to F
    // would be swallowed by it.
    std::string csv = "\xEF\xBB\xBFZeit";
    for (const Column& column : columns) csv += ";" + column.header;
    csv += "\r\n";
    const std::size_t count = copy.samples.size();
    for (std::size_t i = 0; i < count; ++i) {
        // With three samples and newest 1000, the rows get 998, 999 and 1000.
        const std::int64_t second = newest_unix_s - static_cast<std::int64_t>(count - 1 - i);
        csv += format_time_stamp(local_time_at(second));
        const HistoryValues& values = copy.samples[i];
        for (const Column& column : columns) {
            csv += ';';
            const float value = values[column.series];
            // A gap stays empty: a 0 would read as a measured value.
            if (std::isfinite(value)) csv += format_decimal_comma(value, column.decimals);
        }
        csv += "\r\n";
    }
    return csv;
}

Status write_history_csv(const std::string& path, const HistoryCopy& copy, std::int64_t newest_unix_s) {
    // Checked before the path is touched, so an existing file survives an export without data.
    if (!copy.has_data || copy.samples.empty()) return fail(std::string(kNoHistoryText));
    if (auto written = write_file_atomic(path, history_csv(copy, newest_unix_s, local_time_at)); !written) {
        return fail("Verlauf nicht gespeichert (" + path + "): " + written.error());
    }
    return {};
}

std::string history_csv_file_name(const LocalTime& now) {
    char name[64];
    // The time uses a dot because Windows forbids ":" in file names. Two exports within one minute
    // get the same name.
    std::snprintf(name, sizeof name, "Taktwerk-Verlauf %04d-%02d-%02d %02d.%02d.csv", now.year, now.month, now.day,
                  now.hour, now.minute);
    return name;
}

}  // namespace tw
