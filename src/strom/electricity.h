#pragma once
// Electricity accounting: the day and month totals of what the cards and the
// CPU package draw, integrated on the monotonic clock and kept in
// "strom.json". The tray drives it once a second; the window reads the file.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/settings_store.h"
#include "base/time_stamp.h"

namespace tw {

struct ElectricityCounters {
    std::string tag;    // YYYY-MM-DD of heute_kwh; empty until the first measurement
    std::string monat;  // YYYY-MM of monat_kwh
    std::string zeit;   // local time of the last save
    double heute_kwh = 0;
    double monat_kwh = 0;
    bool operator==(const ElectricityCounters&) const = default;
};

// A missing, unreadable or incomplete file gives empty texts and zero totals.
ElectricityCounters parse_counters(std::string_view text);
// One line, no white space, keys in ascending order, shortest round-trip numbers.
std::string counters_json(const ElectricityCounters& counters);

ElectricityCounters load_counters();
// Written whole through "strom.json.neu", flushed before the move.
Status save_counters(const ElectricityCounters& counters);

struct PowerComponent {
    bool present = false;
    double watts = 0;
};
// Sum of the present, finite, non-negative components; none without any.
std::optional<double> power_total(std::span<const PowerComponent> components);

// Where the accounting saves and reports; the tray passes the real file.
class ElectricitySink {
public:
    virtual ~ElectricitySink() = default;
    virtual Status save(const ElectricityCounters& counters) = 0;
    virtual void log(std::string_view line) = 0;
};

struct ElectricityState {
    ElectricityCounters counters;
    struct PowerPoint {
        double at_s = 0;  // monotonic
        double total_w = 0;
    };
    std::optional<PowerPoint> last_power;
    std::optional<double> last_save_s;
};

inline constexpr double kMaxIntegrationStepS = 300;
inline constexpr double kSaveIntervalS = 60;

// One integration step at the monotonic instant `now_s`; the day and the
// month follow the local time `now` of that step.
void integrate_power(ElectricityState& state, std::optional<double> total_w, double now_s, const LocalTime& now);
// The step, then a save when the last one is a minute ago.
void account_second(ElectricityState& state, std::optional<double> total_w, double now_s, const LocalTime& now,
                    ElectricitySink& sink);
// "Beenden" and log-off: saves unless the counters have no day yet.
void save_on_exit(ElectricityState& state, double now_s, const LocalTime& now, ElectricitySink& sink);

// "STROMPREIS" when it reads as a finite number of at least 0.
std::optional<double> electricity_price(const SettingsStore& settings);
// "2,50 kWh" and "0,75 €".
std::string kwh_text(double kwh);
std::string cost_text(double kwh, double price_per_kwh);
// Present power in the window, from its own readings.
std::string power_short_text(std::optional<double> gpu_w, std::optional<double> cpu_w);
std::string power_long_text(std::optional<double> gpu_w, std::optional<double> cpu_w);

}  // namespace tw
