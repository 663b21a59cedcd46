/*
 * Reads a card's Overdrive 8 limits and current values from the driver, writes chosen values back
 * in one request, and describes the settings both are about. The descriptions sit in one static
 * table, and the lookups hand out spans and pointers into it. read_tuning fills limits and values
 * as two lists that share the OD8 index, so a number from the table leads into either one through
 * its at method. settings_summary joins both lists into one line of text.
 */
#include "adl/tuning.h"

#include <algorithm>
#include <array>
#include <memory>

namespace tw {
namespace {

// Row order matters: profile_settings cuts off a prefix, so a row that profiles don't fill must
// stay behind those they do.
constexpr std::array<TuningSetting, 23> kSettings{{
    {0, "GPU-Takt max", "GPU-Takt max", "MHz", profile_feature::kGpuClock, 4, false},
    {1, "GPU-Takt min", "GPU-Takt min", "MHz", profile_feature::kGpuClock, 3, false},
    {8, "VRAM-Takt max", "VRAM-Takt max", "MHz", profile_feature::kVramClock, 0, false},
    {37, "Spannung max mV", "Spannung max", "mV", profile_feature::kVoltage, 0, false},
    {9, "Leistungsgrenze %", "Leistungsgrenze", "%", profile_feature::kPowerLimit, 0, false},
    {47, "Stromgrenze TDC %", "Stromgrenze (TDC)", "%", profile_feature::kPowerLimit, 1, false},
    {19, "Lüfter P1 °C", "Lüfter P1 Temp", "°C", profile_feature::kFanCurve, 0, false},
    {20, "Lüfter P1 %", "Lüfter P1 Drehzahl", "%", profile_feature::kFanCurve, 1, false},
    {21, "Lüfter P2 °C", "Lüfter P2 Temp", "°C", profile_feature::kFanCurve, 2, false},
    {22, "Lüfter P2 %", "Lüfter P2 Drehzahl", "%", profile_feature::kFanCurve, 3, false},
    {23, "Lüfter P3 °C", "Lüfter P3 Temp", "°C", profile_feature::kFanCurve, 4, false},
    {24, "Lüfter P3 %", "Lüfter P3 Drehzahl", "%", profile_feature::kFanCurve, 5, false},
    {25, "Lüfter P4 °C", "Lüfter P4 Temp", "°C", profile_feature::kFanCurve, 6, false},
    {26, "Lüfter P4 %", "Lüfter P4 Drehzahl", "%", profile_feature::kFanCurve, 7, false},
    {27, "Lüfter P5 °C", "Lüfter P5 Temp", "°C", profile_feature::kFanCurve, 8, false},
    {28, "Lüfter P5 %", "Lüfter P5 Drehzahl", "%", profile_feature::kFanCurve, 9, false},
    {15, "Zero-RPM", "Zero-RPM", "0/1", profile_feature::kZeroRpm, 0, true},
    {35, "Zero-RPM Stopp °C", "Zero-RPM Stopp-Temp", "°C", 18, 1, true},
    {16, "Auto-Untervolten", "Auto-Untervolten", "0/1", 19, 0, true},
    {17, "Auto-OC GPU", "Auto-Übertakten GPU", "0/1", 20, 0, true},
    {18, "Auto-OC VRAM", "Auto-Übertakten VRAM", "0/1", 21, 0, true},
    {36, "Leistungsmodus", "Leistungsmodus", "Stufe", 27, 0, true},
    {14, "Speicher-Timing", "", "", -1, -1, false},
}};
// Has to change along with the table: 23 rows less the last one, whose feature and state are -1.
constexpr std::size_t kProfileSettingCount = 22;

// Frees a list the driver allocated through our memory callback.
struct DriverList {
    const AdlLibrary& adl;
    void* memory = nullptr;
    ~DriverList() {
        if (memory != nullptr && adl.release_memory != nullptr) adl.release_memory(memory);
    }
};

// Bounds the driver's number before it serves as a loop or copy length: -1 becomes 0, 60 stays 60,
// 200 becomes 75.
std::size_t usable_count(int reported) {
    return static_cast<std::size_t>(std::clamp(reported, 0, od8::kMaxEntries));
}

// to_string already writes the minus, so only zero and above need a sign: 15 gives "+15", 0 gives
// "+0", -10 stays "-10".
std::string with_sign(std::int32_t value) {
    return (value >= 0 ? "+" : "") + std::to_string(value);
}

}  // namespace

std::span<const TuningSetting> tuning_settings() {
    return kSettings;
}

std::span<const TuningSetting> profile_settings() {
    return std::span(kSettings).first(kProfileSettingCount);
}

std::vector<const TuningSetting*> settings_by_od8_index() {
    std::vector<const TuningSetting*> ordered;
    for (const TuningSetting& setting : kSettings) ordered.push_back(&setting);
    // Sorts pointers, so the table keeps its own order; index 14, its last row, lands between 9
    // and 15 here.
    std::sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) { return a->od8_index < b->od8_index; });
    return ordered;
}

const TuningSetting* find_tuning_setting(int od8_index) {
    for (const TuningSetting& setting : kSettings) {
        if (setting.od8_index == od8_index) return &setting;
    }
    return nullptr;
}

std::optional<std::string_view> short_label(int od8_index) {
    if (const TuningSetting* setting = find_tuning_setting(od8_index)) return setting->short_label;
    return std::nullopt;
}

const TuningLimit* TuningLimits::at(int od8_index) const {
    // The sign test comes first because a negative index cast to size_t would become a huge
    // number. The returned pointer leads into entries and is lost when that vector reallocates.
    if (od8_index < 0 || static_cast<std::size_t>(od8_index) >= entries.size()) return nullptr;
    return &entries[static_cast<std::size_t>(od8_index)];
}

bool TuningLimits::supported(int od8_index) const {
    const TuningLimit* limit = at(od8_index);
    // A range of -10..0 passes, 0..0 does not, and an index past the driver's list fails at the
    // null test.
    return limit != nullptr && limit->feature != 0 && !(limit->min == 0 && limit->max == 0);
}

std::optional<std::int32_t> TuningValues::at(int od8_index) const {
    if (od8_index < 0 || static_cast<std::size_t>(od8_index) >= values.size()) return std::nullopt;
    return values[static_cast<std::size_t>(od8_index)];
}

Result<CardTuning> read_tuning(const AdlLibrary& adl, const GpuCard& card) {
    if (card.od_version != 8) {
        return fail("Karte unterstützt kein Overdrive 8 (Version " + std::to_string(card.od_version) + ")");
    }
    CardTuning tuning;
    {
        int count = od8::kMaxEntries;
        adl::Od8SingleInitSetting* list = nullptr;
        const int code =
            adl.init_setting_x2_get(adl.context, card.adapter_index, &tuning.limits.capabilities, &count, &list);
        // Takes the list before the result is checked, so the early return below frees it as well.
        DriverList owned{adl, list};
        if (code != adl::kAdlOk || list == nullptr) {
            return fail("Grenzen nicht lesbar (Fehler " + std::to_string(code) + ")");
        }
        for (std::size_t i = 0; i < usable_count(count); ++i) {
            tuning.limits.entries.push_back(
                {list[i].featureID, list[i].minValue, list[i].maxValue, list[i].defaultValue});
        }
    }
    {
        int count = od8::kMaxEntries;
        int* list = nullptr;
        const int code = adl.current_setting_x2_get(adl.context, card.adapter_index, &count, &list);
        DriverList owned{adl, list};
        if (code != adl::kAdlOk || list == nullptr) {
            return fail("Jetzige Werte nicht lesbar (Fehler " + std::to_string(code) + ")");
        }
        // Copied out before owned frees the list. It may be shorter than the limits; at then gives
        // nothing for the missing tail.
        tuning.values.values.assign(list, list + usable_count(count));
    }
    return tuning;
}

Status write_tuning(const AdlLibrary& adl, const GpuCard& card, const std::vector<Od8Write>& writes) {
    // Value-initialised, so table entries that no write names go out without stray memory.
    auto request = std::make_unique<adl::Od8SetSetting>();
    auto current = std::make_unique<adl::Od8CurrentSetting>();
    request->count = od8::kMaxEntries;
    current->count = od8::kMaxEntries;
    for (const auto& [index, value] : writes) {
        // Checked before the table is touched. One bad index ends the whole write with nothing
        // sent, since the driver is called only after the loop.
        if (index < 0 || index >= od8::kMaxEntries) {
            return fail("Index " + std::to_string(index) + " außerhalb");
        }
        adl::Od8SingleSetSetting& entry = request->od8SettingTable[index];
        // An index named twice keeps the later value.
        entry.value = value;
        entry.requested = 1;
        entry.reset = 0;
    }
    const int code = adl.setting_set(adl.context, card.adapter_index, request.get(), current.get());
    if (code != adl::kAdlOk) return fail("Treiber lehnt ab (Fehler " + std::to_string(code) + ")");
    return {};
}

std::string settings_summary(const TuningLimits& limits, const TuningValues& values) {
    const auto shown = [&](int index) -> std::string {
        const auto value = values.at(index);
        if (!value || !limits.supported(index)) return "?";
        return std::to_string(*value);
    };
    // Unlike the other values, an unsupported or missing power limit shows as "+0" and not as "?".
    const std::int32_t power = limits.supported(od8::kPowerLimit) ? values.at(od8::kPowerLimit).value_or(0) : 0;
    return "Takt " + shown(od8::kGpuClockMin) + "–" + shown(od8::kGpuClockMax) + " MHz · VRAM max " +
           shown(od8::kVramClockMax) + " MHz · Spannung max " + shown(od8::kVoltageMax) + " mV · Leistung " +
           with_sign(power) + " %";
}

}  // namespace tw
