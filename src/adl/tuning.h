#pragma once
// The Overdrive 8 settings we know, the driver's limits and current values
// of a card, and writing a set of values in one driver call.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "adl/adl_library.h"
#include "adl/gpu_cards.h"

namespace tw {

// The FEATURE ids of an Adrenalin export that more than the table below reads.
namespace profile_feature {
inline constexpr int kPowerLimit = 3;
inline constexpr int kVramClock = 5;
inline constexpr int kVoltage = 12;
inline constexpr int kZeroRpm = 17;
inline constexpr int kFanCurve = 22;  // STATE 2k: point k's temperature, 2k + 1: its speed
inline constexpr int kGpuClock = 26;  // STATE 3: minimum, 4: maximum
}  // namespace profile_feature

struct TuningSetting {
    int od8_index;
    std::string_view short_label;
    std::string_view long_label;  // empty: not taken from profiles
    std::string_view unit;
    int feature_id;  // profile FEATURE and STATE; -1: not taken from profiles
    int state_id;
    bool obeys_enabled;  // the value counts only when its FEATURE is enabled
};

// Every known setting; the profile settings first, in comparison order.
std::span<const TuningSetting> tuning_settings();
// Only the settings taken from profiles, in comparison order.
std::span<const TuningSetting> profile_settings();
// The driver-value listing order (ascending OD8 index).
std::vector<const TuningSetting*> settings_by_od8_index();
std::optional<std::string_view> short_label(int od8_index);
const TuningSetting* find_tuning_setting(int od8_index);

namespace od8 {
inline constexpr int kGpuClockMax = 0;
inline constexpr int kGpuClockMin = 1;
inline constexpr int kVramClockMax = 8;
inline constexpr int kPowerLimit = 9;
inline constexpr int kVoltageMax = 37;
inline constexpr int kTdcLimit = 47;
// Highest index we ask for or write; the driver decides how many it has.
inline constexpr int kMaxEntries = 75;
}  // namespace od8

struct TuningLimit {
    std::int32_t feature = 0;
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::int32_t default_value = 0;
};

struct TuningLimits {
    std::vector<TuningLimit> entries;  // by OD8 index
    std::int32_t capabilities = 0;

    const TuningLimit* at(int od8_index) const;
    // Offered by the driver: feature bits set and a range that is not 0..0.
    bool supported(int od8_index) const;
};

struct TuningValues {
    std::vector<std::int32_t> values;  // by OD8 index
    std::optional<std::int32_t> at(int od8_index) const;
};

struct CardTuning {
    TuningLimits limits;
    TuningValues values;
};

using Od8Write = std::pair<int, std::int32_t>;  // (OD8 index, value)

Result<CardTuning> read_tuning(const AdlLibrary& adl, const GpuCard& card);
// All values in one driver call, in the given order.
Status write_tuning(const AdlLibrary& adl, const GpuCard& card, const std::vector<Od8Write>& writes);

// "Takt {min}–{max} MHz · VRAM max {vram} MHz · Spannung max {mv} mV · Leistung {power} %"
std::string settings_summary(const TuningLimits& limits, const TuningValues& values);

}  // namespace tw
