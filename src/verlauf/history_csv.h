#pragma once
// The hour of history as a CSV file that a German spreadsheet opens without
// questions: UTF-8 with byte-order mark, ";" between fields, decimal comma,
// the local time first, an empty field where a second has no value.
#include <cstdint>
#include <functional>
#include <string>

#include "base/result.h"
#include "base/time_stamp.h"
#include "verlauf/history_ring.h"

namespace tw {

// `newest_unix_s` is the second of the newest sample; the samples before it
// lie one second apart. A card's columns appear when any of its series holds
// a value, a drive's when the tray named its letter.
std::string history_csv(const HistoryCopy& copy, std::int64_t newest_unix_s,
                        const std::function<LocalTime(std::int64_t)>& local_time_at);

// Writes the file whole or not at all; an empty copy is an error
// (kNoHistoryText). The failure text starts "Verlauf nicht gespeichert".
Status write_history_csv(const std::string& path, const HistoryCopy& copy, std::int64_t newest_unix_s);

// "Taktwerk-Verlauf 2027-01-04 13.10.csv"
std::string history_csv_file_name(const LocalTime& now);

}  // namespace tw
