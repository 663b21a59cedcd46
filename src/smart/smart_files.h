#pragma once
// "smart.json", written by the elevated task, and "smart-tag.json", the day's
// baselines of the written totals; ReadSmart prefers a fresh "smart.json" and
// reads the drives itself otherwise.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "smart/drive_reader.h"
#include "smart/smart_info.h"

namespace tw {

// "Now" as the reader needs it: whole seconds since 1970 (UTC) and the local
// day "YYYY-MM-DD".
struct SmartClock {
    std::int64_t now_unix_s = 0;
    std::string today;
};

inline constexpr std::int64_t kSmartJsonMaxAgeS = 1800;
// A clock set back must not keep a file fresh for good.
inline constexpr std::int64_t kSmartJsonMaxAheadS = 60;
// Nobody reads more drives than PhysicalDrive0 … 15.
inline constexpr std::size_t kSmartJsonMaxDrives = kDriveNumbers;

std::string smart_json_text(const std::vector<SmartInfo>& drives, std::int64_t zeit);
// The drives of a fresh "smart.json"; nothing when the text is not usable or
// not fresh at `now_unix_s`.
std::optional<std::vector<SmartInfo>> parse_fresh_smart_json(std::string_view text, std::int64_t now_unix_s);

std::string day_state_text(const SmartDayState& state);
// Lenient: an unreadable text gives an empty state, members of the wrong type
// are skipped.
SmartDayState parse_day_state(std::string_view text);

// The entry everyone uses. With `persist_day_state` a changed day state is
// written back to "smart-tag.json".
std::vector<SmartInfo> read_smart(const SmartSources& sources, bool persist_day_state, const SmartClock& clock);

// "--smart-schreiben": reads all drives and writes "smart.json".
Result<std::string> write_smart_json(const SmartSources& sources, const SmartClock& clock);

// "YYYY-MM-DD"
std::string day_text(int year, int month, int day);

}  // namespace tw
