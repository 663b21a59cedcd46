/*
 * Keeps the bytes written per drive for one day and converts them to and from a small text file.
 * WriteDayTracker loads the file once when constructed and from then on only adds in memory;
 * saving is left to the caller, who can pass day() and written() to write_write_day_file. The date
 * in the file's first line decides whether its amounts are still used.
 */
#include "ueberwachung/write_day.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/app_paths.h"
#include "base/system.h"
#include "base/text.h"

namespace tw {
namespace {

// A whole decimal number that is finite and not negative; anything else is
// no measurement (a damaged file must not turn into a made-up amount).
std::optional<double> parse_amount(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must take up the whole text, so "12x" is rejected rather than read as 12.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // from_chars also accepts "inf" and "nan", which would spoil every later sum.
    if (!std::isfinite(value) || value < 0) return std::nullopt;
    return value;
}

}  // namespace

std::string date_text(const LocalTime& time) {
    return format_time_stamp(time).substr(0, 10);
}

WrittenToday parse_write_day(std::string_view text, std::string_view today) {
    const auto lines = split_lines(text);
    if (lines.empty()) return {};
    // Compares only the part before the first space; a line without a space is compared whole.
    if (lines[0].substr(0, lines[0].find(' ')) != today) return {};
    WrittenToday written;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0) continue;
        // The key is the line's first character, and a repeated letter overwrites the earlier
        // amount. A bad amount skips just its own line.
        if (const auto amount = parse_amount(line.substr(equals + 1))) written[line[0]] = *amount;
    }
    return written;
}

std::string format_write_day(std::string_view day, const WrittenToday& written) {
    std::string text(day);
    text += " heute\n";
    for (const auto& [letter, bytes] : written) {
        text += letter;
        text += "=" + format_decimal(bytes, 0) + "\n";
    }
    return text;
}

WrittenToday read_write_day_file(std::string_view today) {
    const auto text = read_file(app_paths::data_file(kWriteDayFile));
    return text ? parse_write_day(*text, today) : WrittenToday{};
}

void write_write_day_file(std::string_view day, const WrittenToday& written) {
    if (!create_folders(app_paths::data_folder())) return;
    (void)write_file_atomic(app_paths::data_file(kWriteDayFile), format_write_day(day, written));
}

// written_ is read using day_, so day_ must stay declared before it in the class: members are
// initialised in declaration order.
WriteDayTracker::WriteDayTracker(std::string today) : day_(std::move(today)), written_(read_write_day_file(day_)) {}

void WriteDayTracker::add(const std::vector<DriveWrite>& drives, double seconds, bool first_sample,
                          std::string_view today) {
    if (!first_sample) {
        for (const DriveWrite& drive : drives) {
            // Creates the entry at 0, so a drive is listed even before it has written anything. A
            // rate of 2 MB/s over 30 s then adds 60 times kBytesPerMb.
            double& bytes = written_[drive.letter];
            // A broken counter value must not poison the day's total.
            const double added = drive.write_mb_s * kBytesPerMb * seconds;
            if (std::isfinite(added) && added > 0) bytes += added;
        }
    }
    if (today != day_) {
        written_.clear();
        day_ = today;
    }
}

std::string written_today_text(const WrittenToday& written) {
    if (written.empty()) return "noch keine Messung";
    std::vector<std::string> parts;
    for (const auto& [letter, bytes] : written) {
        parts.push_back(std::string(1, letter) + ": " + format_decimal(bytes / kBytesPerGb, 1) + " GB");
    }
    return join(parts, " · ");
}

}  // namespace tw
