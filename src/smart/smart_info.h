#pragma once
// Health data of one physical disk, the day's written amount and the wear
// alarm derived from it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

enum class SmartKind { NoTemperature, WithTemperature, NoValues };

struct SmartInfo {
    SmartKind kind = SmartKind::NoValues;
    double temperature_c = 0;
    bool has_written_today = false;
    double written_today_gb = 0;
    bool has_limits = false;
    double warning_limit_c = 0;
    double critical_limit_c = 0;
    double tb_written = 0;  // TB = 10^12 bytes
    double tb_read = 0;
    std::uint64_t power_on_hours = 0;
    std::uint64_t power_cycles = 0;
    std::uint64_t unsafe_shutdowns = 0;
    std::uint64_t media_errors = 0;
    bool has_written_total = false;
    std::uint8_t critical_warning = 0;
    std::uint8_t percent_used = 0;
    std::uint8_t available_spare = 0;
    std::string model;
    std::string serial;
    std::string note;
    std::uint32_t drive_number = 0;
    std::uint32_t bus_type = 0;

    bool operator==(const SmartInfo&) const = default;
};

// STORAGE_BUS_TYPE values the texts know.
inline constexpr std::uint32_t kBusUsb = 7;
inline constexpr std::uint32_t kBusSata = 11;
inline constexpr std::uint32_t kBusNvme = 17;

// "NVMe intern", "USB", "SATA" or "Anschluss ?".
std::string_view connection_text(std::uint32_t bus_type);

// The serial number, or "{model}-{drive_number}" for a drive without one.
std::string drive_key(const SmartInfo& info);

// The day's baselines of the written totals, by drive key.
struct SmartDayState {
    std::string day;  // YYYY-MM-DD
    std::map<std::string, double> start;
    std::map<std::string, double> last;

    bool operator==(const SmartDayState&) const = default;
};

// GB written since the day's baseline; nothing when the drive has none yet.
// A new day starts from the last values seen on the previous one.
std::optional<double> written_today(SmartDayState& state, const std::string& today, const std::string& key,
                                    double tb_written);

enum class SmartAlarmLevel { None, Yellow, Red };

struct DriveAlarm {
    SmartAlarmLevel level = SmartAlarmLevel::None;
    std::string text;  // empty with level None

    bool operator==(const DriveAlarm&) const = default;
};

DriveAlarm drive_alarm(const SmartInfo& info);
// The highest level over all drives with the text of the first drive at it.
DriveAlarm worst_drive_alarm(const std::vector<SmartInfo>& drives);

// "GRÜN", "GELB" or "ROT" as the report shows a drive with values.
std::string_view health_word(const SmartInfo& info);

}  // namespace tw
