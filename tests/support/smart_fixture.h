#pragma once
// A "smart.json" written 10 minutes ago with one worn NVMe drive, and the
// "smart-tag.json" of today that makes 45.6 GB of its total today's writes.
#include <chrono>
#include <cstdint>
#include <string>

#include "base/time_stamp.h"
#include "smart/smart_files.h"

namespace tw::testing {

inline std::int64_t now_unix_s() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

inline std::string today_text() {
    const LocalTime now = local_now();
    return day_text(now.year, now.month, now.day);
}

inline std::string fresh_smart_json() {
    return R"({"platten": [{"bus": 17, "hinweis": "", "modell": "Attrappe NVMe 2 TB",
        "nr": 0, "seriennr": "ATR-1", "werte": {"betriebsstunden": 1234, "einschaltungen": 50,
        "grenzen_c": [82.85, 84.85], "kritisch": 0, "medienfehler": 0, "schreib_menge": true,
        "spare_pct": 100, "tb_gelesen": 20.5, "tb_geschrieben": 12.3456, "temp_c": 41.85,
        "unsichere_aus": 7, "verbraucht_pct": 81}}], "zeit": )" +
           std::to_string(now_unix_s() - 600) + "}";
}

inline std::string smart_day_file_of_today() {
    return R"({"datum": ")" + today_text() + R"(", "letzter": {"ATR-1": 12.3}, "start": {"ATR-1": 12.3}})";
}

}  // namespace tw::testing
