#pragma once
#include <string>

namespace tw {

// Local wall-clock time with second resolution.
struct LocalTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// "YYYY-MM-DD HH:MM:SS"
std::string format_time_stamp(const LocalTime& time);

}  // namespace tw
