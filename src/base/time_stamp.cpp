/*
 * Renders a LocalTime zero-padded, so stamps of four-digit years sort by time as plain text.
 */
#include "base/time_stamp.h"

#include <cstdio>

namespace tw {

std::string format_time_stamp(const LocalTime& t) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

}  // namespace tw
