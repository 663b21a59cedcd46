#pragma once
// Performance counters as the monitors read them: one query, counters added by
// their English path, values read as doubles. The Windows adapter is PDH
// (counters_win.h); tests hand in their own query.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tw {

using CounterId = std::size_t;

// PDH_CSTATUS_VALID_DATA and PDH_CSTATUS_NEW_DATA; 2 and above mean no value.
inline constexpr std::uint32_t kCounterValidData = 0;
inline constexpr std::uint32_t kCounterNewData = 1;

struct CounterValue {
    std::uint32_t status = kCounterValidData;
    double value = 0;
};

// One instance of a wildcard counter; a missing name stays missing.
struct CounterItem {
    std::optional<std::string> name;
    std::uint32_t status = kCounterValidData;
    double value = 0;
};

// Percentages are cut at 100 unless read uncapped.
enum class PercentCap { capped, uncapped };

class CounterQuery {
public:
    virtual ~CounterQuery() = default;
    // Nothing when the counter cannot be added.
    virtual std::optional<CounterId> add(const std::string& english_path) = 0;
    virtual bool collect() = 0;
    // Nothing when the read itself fails; the status says whether the value counts.
    virtual std::optional<CounterValue> value(CounterId counter, PercentCap cap = PercentCap::capped) = 0;
    // Every instance in the counter's order; empty when any step fails.
    virtual std::vector<CounterItem> items(CounterId counter, PercentCap cap = PercentCap::capped) = 0;
};

// The value when the read succeeded with valid or new data.
inline std::optional<double> readable(const std::optional<CounterValue>& read) {
    if (!read || read->status > kCounterNewData) return std::nullopt;
    return read->value;
}

}  // namespace tw
