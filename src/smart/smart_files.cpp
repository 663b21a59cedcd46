/*
 * Turns drive health data into JSON text and back, and decides where a reading comes from.
 * write_smart_json reads the drives and stores the list with a time stamp; read_smart loads that
 * list if it is fresh and otherwise reads the drives itself. The day's written amounts are not
 * stored with the list: read_smart works them out from the day state, which it loads first and
 * saves only if changed. Parsing is tolerant of odd members, which fall back to zero, empty or
 * nothing, but strict about the frame around them.
 */
#include "smart/smart_files.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/app_paths.h"
#include "base/system.h"

namespace tw {
namespace {

using nlohmann::json;

constexpr const char* kSmartJson = "smart.json";
constexpr const char* kDayStateJson = "smart-tag.json";

// JSON has no notation for NaN or infinity; null stands in and finite_number reads it back as
// nothing.
json number_or_null(double value) {
    return std::isfinite(value) ? json(value) : json(nullptr);
}

// The kind is not stored as such: temp_c is null for a drive without a temperature, and
// read_values takes the kind from that.
json values_object(const SmartInfo& info) {
    const bool has_temperature = info.kind == SmartKind::WithTemperature;
    return {
        {"betriebsstunden", info.power_on_hours},
        {"einschaltungen", info.power_cycles},
        {"grenzen_c", info.has_limits
                          ? json::array({number_or_null(info.warning_limit_c), number_or_null(info.critical_limit_c)})
                          : json(nullptr)},
        {"kritisch", info.critical_warning},
        {"medienfehler", info.media_errors},
        {"schreib_menge", info.has_written_total},
        {"spare_pct", info.available_spare},
        {"tb_gelesen", number_or_null(info.tb_read)},
        {"tb_geschrieben", number_or_null(info.tb_written)},
        {"temp_c", has_temperature ? number_or_null(info.temperature_c) : json(nullptr)},
        {"unsichere_aus", info.unsafe_shutdowns},
        {"verbraucht_pct", info.percent_used},
    };
}

// A null "werte" is how NoValues is stored: drive_from then leaves the kind at its default.
json drive_object(const SmartInfo& info) {
    return {
        {"bus", info.bus_type},    {"hinweis", info.note},
        {"modell", info.model},    {"nr", info.drive_number},
        {"seriennr", info.serial}, {"werte", info.kind == SmartKind::NoValues ? json(nullptr) : values_object(info)},
    };
}

// Invalid UTF-8 in a model or serial would make dump throw; the replace handler writes U+FFFD
// instead.
std::string dump(const json& document) {
    return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::optional<double> finite_number(const json& value) {
    if (!value.is_number()) return std::nullopt;
    const double number = value.get<double>();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

// Integers may have been written as floating-point numbers; anything that is
// not a whole number from 0 to `max` reads as nothing.
std::optional<std::uint64_t> whole_number(const json& value, std::uint64_t max) {
    // Unsigned values come first because is_number_integer is true for them too, and reading one
    // above 2^63 - 1 as signed would turn it negative.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return number <= max ? std::optional(number) : std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < 0 || static_cast<std::uint64_t>(number) > max) return std::nullopt;
        return static_cast<std::uint64_t>(number);
    }
    // 12.0 reads as 12, while 12.5, -1.0 and text read as nothing.
    const auto number = finite_number(value);
    // 2^64 itself does not fit: compare with the first double above the range.
    if (!number || *number < 0 || *number != std::floor(*number) || *number >= 18446744073709551616.0)
        return std::nullopt;
    const auto whole = static_cast<std::uint64_t>(*number);
    return whole <= max ? std::optional(whole) : std::nullopt;
}

// A value too large for T gives 0 instead of wrapping: 300 under "spare_pct" becomes 0, not 44. A
// missing key or a wrong type also gives 0.
template <class T>
T member_whole(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return 0;
    return static_cast<T>(whole_number(*found, std::numeric_limits<T>::max()).value_or(0));
}

double member_amount(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return 0;
    const auto number = finite_number(*found);
    return number && *number >= 0 ? *number : 0;
}

std::string member_text(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

// Expects an info with default values, since has_limits is set here but not cleared.
void read_values(const json& values, SmartInfo& info) {
    const auto temperature = values.find("temp_c");
    const auto temperature_c = temperature != values.end() ? finite_number(*temperature) : std::nullopt;
    info.kind = temperature_c ? SmartKind::WithTemperature : SmartKind::NoTemperature;
    info.temperature_c = temperature_c.value_or(0);
    const auto limits = values.find("grenzen_c");
    if (limits != values.end() && limits->is_array() && limits->size() >= 2) {
        const auto warning = finite_number((*limits)[0]);
        const auto critical = finite_number((*limits)[1]);
        // Limits count as a pair: [70, null] leaves has_limits false.
        if (warning && critical) {
            info.has_limits = true;
            info.warning_limit_c = *warning;
            info.critical_limit_c = *critical;
        }
    }
    info.power_on_hours = member_whole<std::uint64_t>(values, "betriebsstunden");
    info.power_cycles = member_whole<std::uint64_t>(values, "einschaltungen");
    info.critical_warning = member_whole<std::uint8_t>(values, "kritisch");
    info.media_errors = member_whole<std::uint64_t>(values, "medienfehler");
    const auto written = values.find("schreib_menge");
    info.has_written_total = written != values.end() && written->is_boolean() && written->get<bool>();
    info.available_spare = member_whole<std::uint8_t>(values, "spare_pct");
    info.tb_read = member_amount(values, "tb_gelesen");
    info.tb_written = member_amount(values, "tb_geschrieben");
    info.unsafe_shutdowns = member_whole<std::uint64_t>(values, "unsichere_aus");
    info.percent_used = member_whole<std::uint8_t>(values, "verbraucht_pct");
}

SmartInfo drive_from(const json& object) {
    SmartInfo info;
    info.bus_type = member_whole<std::uint32_t>(object, "bus");
    info.note = member_text(object, "hinweis");
    info.model = member_text(object, "modell");
    info.drive_number = member_whole<std::uint32_t>(object, "nr");
    info.serial = member_text(object, "seriennr");
    const auto values = object.find("werte");
    if (values != object.end() && values->is_object()) read_values(*values, info);
    return info;
}

bool is_fresh(std::uint64_t zeit, std::int64_t now_unix_s) {
    // A stamp beyond the signed range is refused before the cast, which would otherwise make it
    // negative.
    if (zeit > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    const auto written = static_cast<std::int64_t>(zeit);
    // With now at 10000, stamps from 8200 to 10060 are fresh: 1800 s back and 60 s ahead, both
    // ends included.
    if (written > now_unix_s && written - now_unix_s > kSmartJsonMaxAheadS) return false;
    return written >= now_unix_s || now_unix_s - written <= kSmartJsonMaxAgeS;
}

std::map<std::string, double> number_map(const json& document, const char* key) {
    std::map<std::string, double> numbers;
    const auto found = document.find(key);
    if (found == document.end() || !found->is_object()) return numbers;
    for (const auto& [name, value] : found->items()) {
        // Dropping one bad entry keeps the others; in the start map that drive then has no
        // baseline.
        if (const auto number = finite_number(value)) numbers[name] = *number;
    }
    return numbers;
}

json number_map_object(const std::map<std::string, double>& numbers) {
    json object = json::object();
    for (const auto& [name, value] : numbers) object[name] = number_or_null(value);
    return object;
}

}  // namespace

std::string smart_json_text(const std::vector<SmartInfo>& drives, std::int64_t zeit) {
    // An explicit array makes an empty list come out as []; a default json would be null, which
    // parse_fresh_smart_json refuses.
    json platten = json::array();
    for (const SmartInfo& info : drives) platten.push_back(drive_object(info));
    // A time before 1970 is stored as 0 because a negative stamp would not read back.
    return dump({{"platten", std::move(platten)}, {"zeit", zeit < 0 ? 0 : zeit}});
}

std::optional<std::vector<SmartInfo>> parse_fresh_smart_json(std::string_view text, std::int64_t now_unix_s) {
    // With exceptions off, bad text yields a discarded value, which is no object.
    const json document = json::parse(text, nullptr, false);
    if (!document.is_object()) return std::nullopt;
    const auto zeit = document.find("zeit");
    const auto platten = document.find("platten");
    if (zeit == document.end() || platten == document.end() || !platten->is_array()) return std::nullopt;
    const auto written = whole_number(*zeit, std::numeric_limits<std::uint64_t>::max());
    if (!written || !is_fresh(*written, now_unix_s)) return std::nullopt;
    if (platten->size() > kSmartJsonMaxDrives) return std::nullopt;
    std::vector<SmartInfo> drives;
    for (const json& drive : *platten) {
        // One entry that is not an object rejects the whole list, and read_smart then reads the
        // drives itself. An empty array is a valid result: read_smart returns no drives without
        // looking for any.
        if (!drive.is_object()) return std::nullopt;
        drives.push_back(drive_from(drive));
    }
    return drives;
}

std::string day_state_text(const SmartDayState& state) {
    return dump(
        {{"datum", state.day}, {"letzter", number_map_object(state.last)}, {"start", number_map_object(state.start)}});
}

SmartDayState parse_day_state(std::string_view text) {
    const json document = json::parse(text, nullptr, false);
    SmartDayState state;
    if (!document.is_object()) return state;
    state.day = member_text(document, "datum");
    state.start = number_map(document, "start");
    state.last = number_map(document, "letzter");
    return state;
}

std::vector<SmartInfo> read_smart(const SmartSources& sources, bool persist_day_state, const SmartClock& clock) {
    const std::string day_file = app_paths::data_file(kDayStateJson);
    const auto day_text_read = read_file(day_file);
    const SmartDayState loaded = day_text_read ? parse_day_state(*day_text_read) : SmartDayState{};
    SmartDayState state = loaded;

    std::vector<SmartInfo> drives;
    const auto smart_text = read_file(app_paths::data_file(kSmartJson));
    if (auto fresh = smart_text ? parse_fresh_smart_json(*smart_text, clock.now_unix_s) : std::nullopt) {
        drives = std::move(*fresh);
        for (SmartInfo& info : drives) {
            // Without a stored total, tb_written could enter the day state as a false 0 and
            // inflate the amount of a later day.
            if (info.kind == SmartKind::NoValues || !info.has_written_total) continue;
            // This also records the total in state under the drive's key, so the call matters even
            // when it returns nothing.
            const auto today_gb = written_today(state, clock.today, drive_key(info), info.tb_written);
            info.has_written_today = today_gb.has_value();
            info.written_today_gb = today_gb.value_or(0);
        }
    } else {
        drives = read_all_drives(sources, state, clock.today);
    }

    // A failed write is ignored: the caller still gets its drives, and the next call starts from
    // the state left on disk.
    if (persist_day_state && state != loaded && create_folders(app_paths::data_folder()))
        (void)write_file_atomic(day_file, day_state_text(state));
    return drives;
}

Result<std::string> write_smart_json(const SmartSources& sources, const SmartClock& clock) {
    // Whatever the read leaves in this state is dropped; "smart.json" has no member for the day's
    // amount.
    SmartDayState unused;
    const std::vector<SmartInfo> drives = read_all_drives(sources, unused, clock.today);
    if (auto folder = create_folders(app_paths::data_folder()); !folder) return fail(folder.error());
    if (auto written = write_file_atomic(app_paths::data_file(kSmartJson), smart_json_text(drives, clock.now_unix_s));
        !written) {
        return fail(written.error());
    }
    return "smart.json geschrieben: " + std::to_string(drives.size()) + " Platte(n)";
}

// Zero padding makes equal days equal texts, which written_today compares: 2026, 3, 7 gives
// "2026-03-07".
std::string day_text(int year, int month, int day) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

}  // namespace tw
