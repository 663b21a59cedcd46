#pragma once
// The day's written amount per drive and its file "schreib-tag.txt": written
// whole by the one sampler that tracks it (the tray's), read by all others.
#include <string>
#include <string_view>
#include <vector>

#include "base/time_stamp.h"
#include "ueberwachung/system_sample.h"

namespace tw {

inline constexpr const char* kWriteDayFile = "schreib-tag.txt";

// "YYYY-MM-DD"
std::string date_text(const LocalTime& time);

// The amounts when the file is of `today`; otherwise, or damaged, nothing.
WrittenToday parse_write_day(std::string_view text, std::string_view today);
// "{day} heute\n" then "{letter}={bytes}\n" per drive, bytes without fraction.
std::string format_write_day(std::string_view day, const WrittenToday& written);

// The file in the data folder; missing or unreadable gives an empty map.
WrittenToday read_write_day_file(std::string_view today);
// Creates the data folder when needed; a failure is ignored (the next sample
// writes again).
void write_write_day_file(std::string_view day, const WrittenToday& written);

// Accumulates the drives' rates over the seconds between samples and restarts
// at local midnight.
class WriteDayTracker {
public:
    // Continues from the file when it is of `today`.
    explicit WriteDayTracker(std::string today);
    // One sample: adds rate × seconds (not for the first sample), then starts a
    // new day when the date changed, dropping this sample's amount with the old day.
    void add(const std::vector<DriveWrite>& drives, double seconds, bool first_sample, std::string_view today);
    const std::string& day() const { return day_; }
    const WrittenToday& written() const { return written_; }

private:
    std::string day_;
    WrittenToday written_;
};

// "noch keine Messung", or "{letter}: {gb:.1} GB" per drive joined by " · ".
std::string written_today_text(const WrittenToday& written);

}  // namespace tw
