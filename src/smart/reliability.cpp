/*
 * Asks PowerShell for the Windows reliability counters, turns its JSON output into records and
 * merges the fitting record into a drive. Failures on the way shrink the result to fewer or no
 * records and are not reported as errors. The property names in the command and the keys read in
 * record_from must stay the same.
 */
#include "smart/reliability.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "base/text.h"

namespace tw {

// The cast to int matters because record_from accepts DeviceId only as a JSON number.
// ConvertTo-Json prints a single disk as a bare object, not as an array, which is why the parser
// takes both forms.
const std::string_view kReliabilityCommand =
    "Get-PhysicalDisk | ForEach-Object { $c = $_ | Get-StorageReliabilityCounter -ErrorAction "
    "SilentlyContinue; [pscustomobject]@{ DeviceId = [int]$_.DeviceId; Wear = $c.Wear; "
    "Temperature = $c.Temperature; PowerOnHours = $c.PowerOnHours; UnsafeShutdownCount = "
    "$c.UnsafeShutdownCount; MediaErrors = $c.MediaErrors } } | ConvertTo-Json -Compress";

namespace {

using nlohmann::json;

std::optional<std::uint64_t> non_negative_integer(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    // The JSON library stores parsed non-negative integers as unsigned. Null, text, fractions and
    // negative numbers end in nullopt, so a missing counter stays distinct from 0.
    if (found->is_number_unsigned()) return found->get<std::uint64_t>();
    if (found->is_number_integer() && found->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(found->get<std::int64_t>());
    return std::nullopt;
}

std::optional<double> finite_number(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) return std::nullopt;
    const double value = found->get<double>();
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<ReliabilityRecord> record_from(const json& element) {
    if (!element.is_object()) return std::nullopt;
    const auto device_id = non_negative_integer(element, "DeviceId");
    // Without a number the record could not be matched to a drive; the other fields may be missing
    // one by one.
    if (!device_id) return std::nullopt;
    ReliabilityRecord record;
    record.device_id = *device_id;
    // Capped before the narrowing cast: 300 becomes 100, whereas the bare cast would give 44.
    if (const auto wear = non_negative_integer(element, "Wear"))
        record.wear = static_cast<std::uint8_t>(*wear > 100 ? 100 : *wear);
    record.temperature_c = finite_number(element, "Temperature");
    record.power_on_hours = non_negative_integer(element, "PowerOnHours");
    record.unsafe_shutdowns = non_negative_integer(element, "UnsafeShutdownCount");
    record.media_errors = non_negative_integer(element, "MediaErrors");
    return record;
}

}  // namespace

std::vector<ReliabilityRecord> parse_reliability_output(std::string_view output) {
    std::string_view text = trim(output);
    if (text.starts_with(kUtf8Mark)) text.remove_prefix(kUtf8Mark.size());
    // With exceptions switched off, invalid text gives a discarded value that is neither array nor
    // object, so no records result.
    const json document = json::parse(text, nullptr, false);
    std::vector<ReliabilityRecord> records;
    const auto take = [&](const json& element) {
        if (auto record = record_from(element)) records.push_back(*record);
    };
    if (document.is_array()) {
        for (const json& element : document) take(element);
    } else if (document.is_object()) {
        take(document);
    }
    return records;
}

std::vector<ReliabilityRecord> read_reliability_counters(const SystemTools& tools) {
    const auto run =
        tools.run(kPowershellTool, {"-NoProfile", "-NonInteractive", "-Command", std::string(kReliabilityCommand)});
    if (!run || run->exit_code != 0) return {};
    return parse_reliability_output(run->output);
}

void merge_reliability(SmartInfo& info, const std::vector<ReliabilityRecord>& records) {
    const ReliabilityRecord* record = nullptr;
    for (const ReliabilityRecord& candidate : records) {
        if (candidate.device_id == info.drive_number) {
            record = &candidate;
            break;
        }
    }
    // The drive's own written total marks better data than the counters offer, so such a drive is
    // left alone.
    if (record == nullptr || !record->wear || info.has_written_total) return;
    if (info.kind == SmartKind::NoValues) {
        // Only the counters' values: everything else starts at zero.
        SmartInfo values;
        // Starts without a temperature and is raised below only when the record has one. The old
        // note is dropped because a new one is set at the end.
        values.kind = SmartKind::NoTemperature;
        values.model = std::move(info.model);
        values.serial = std::move(info.serial);
        values.drive_number = info.drive_number;
        values.bus_type = info.bus_type;
        info = std::move(values);
    }
    info.percent_used = *record->wear;
    // A temperature the drive reported itself wins over the counter's.
    if (info.kind != SmartKind::WithTemperature && record->temperature_c) {
        info.kind = SmartKind::WithTemperature;
        info.temperature_c = *record->temperature_c;
    }
    // Absent counters keep what info already holds, for example values from an ATA reading without
    // a written total.
    if (record->power_on_hours) info.power_on_hours = *record->power_on_hours;
    if (record->unsafe_shutdowns) info.unsafe_shutdowns = *record->unsafe_shutdowns;
    if (record->media_errors) info.media_errors = *record->media_errors;
    info.note = "Werte aus dem Windows-Zuverlässigkeitszähler (ohne Schreibmenge)";
}

}  // namespace tw
