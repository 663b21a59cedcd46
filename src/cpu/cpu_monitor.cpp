/*
 * Turns Windows performance counters into load, estimated clock and package power, and reports
 * them as German text or JSON. CpuMonitor::create registers the counters once; each sample() then
 * collects, reads the items and hands them to evaluate_cpu_sample, which works on plain values and
 * never touches the query. Both reports take the finished sample and use group_cores to sum up its
 * processors by core type or CCD. Missing readings travel as empty optionals or flags up to the
 * reports, where they show as a dash or null instead of a made-up number.
 */
#include "cpu/cpu_monitor.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <set>
#include <vector>

#include "base/text.h"

namespace tw {
namespace {

// The "*" asks for every instance, so these two deliver a list with one item per processor plus
// totals. Load comes from the first, the clock estimate from the second.
constexpr const char* kUtilityPath = "\\Processor Information(*)\\% Processor Utility";
constexpr const char* kPerformancePath = "\\Processor Information(*)\\% Processor Performance";
// A single instance, read as one value. The power meter below is registered only when this one
// cannot be added.
constexpr const char* kEnergyMeterPath = "\\Energy Meter(RAPL_Package0_PKG)\\Power";
constexpr const char* kPowerMeterPath = "\\Power Meter(*)\\Power";
// A maximum clock only counts as a turbo cap above this share of the nominal clock.
constexpr double kTurboMargin = 1.01;

// Has to pass before `item.name` is dereferenced; the callers rely on it for that.
bool counts(const CounterItem& item) {
    return item.status <= kCounterNewData && item.name;
}

bool is_power_value(double watts) {
    // NaN, infinity and negative readings fail; zero is a proper reading.
    return watts == 0 || (std::isfinite(watts) && watts > 0);
}

// Which of the 256 possible values of one field occur; a flat table, as this
// runs every second.
struct Distinct {
    std::array<bool, 256> present{};
    unsigned count = 0;
    // Stays -1 for an empty topology, which evaluate_cpu_sample raises to 0 before its cast.
    int highest = -1;
};

// The member pointer selects the field, so one function serves both efficiency classes and cache
// indices. Values 1, 0, 1 give a count of 2 and a highest of 1.
Distinct distinct(const CpuTopology& topology, std::uint8_t CpuSetCore::* field) {
    Distinct values;
    for (const auto& [processor, core] : topology) {
        const std::uint8_t value = core.*field;
        // Must look at `present` before the next line sets it, or nothing would be counted.
        if (!values.present[value]) ++values.count;
        values.present[value] = true;
        values.highest = std::max<int>(values.highest, value);
    }
    return values;
}

using PerformanceByNumber = std::vector<std::pair<unsigned, double>>;

// Sorted by number; a later instance of the same number replaces an earlier one.
PerformanceByNumber performance_by_number(std::span<const CounterItem> performance) {
    struct Entry {
        unsigned number;
        // Order of arrival. std::ranges::sort is not stable, so without it the later of two equal
        // numbers could not be told from the earlier.
        std::size_t position;
        double value;
    };
    std::vector<Entry> entries;
    entries.reserve(performance.size());
    for (const CounterItem& item : performance) {
        if (!counts(item)) continue;
        if (const auto number = group0_processor(*item.name)) {
            entries.push_back({*number, entries.size(), item.value});
        }
    }
    std::ranges::sort(entries, [](const Entry& a, const Entry& b) {
        return a.number != b.number ? a.number < b.number : a.position < b.position;
    });
    PerformanceByNumber values;
    values.reserve(entries.size());
    for (const Entry& entry : entries) {
        // Equal numbers are neighbours after the sort, in order of arrival: "0,3" with 80 and
        // later 95 leaves one entry with 95.
        if (!values.empty() && values.back().first == entry.number) {
            values.back().second = entry.value;
        } else {
            values.emplace_back(entry.number, entry.value);
        }
    }
    return values;
}

// The binary search needs the order performance_by_number creates. The pointer leads into `values`
// and holds only while that vector lives unchanged; null means no reading for this processor.
const double* find_performance(const PerformanceByNumber& values, unsigned number) {
    const auto found = std::ranges::lower_bound(values, number, {}, &std::pair<unsigned, double>::first);
    return found != values.end() && found->first == number ? &found->second : nullptr;
}

std::string line_ended(std::string text) {
    return text + "\n";
}

std::string clock_or_dash(const ProcessorLoad& processor) {
    return processor.clock_known ? format_decimal(processor.clock_mhz, 0) + " MHz" : "–";
}

}  // namespace

// "0,12" gives 12, while "_Total", "0,_Total" and "1,3" give nothing. Other processor groups are
// refused because only the number is returned, and "1,3" would collide with "0,3".
std::optional<unsigned> group0_processor(std::string_view instance) {
    // One pass, as this runs for every instance every second: blanks, "0",
    // blanks, ",", blanks, an optional "+", digits, blanks.
    std::size_t at = 0;
    const auto skip_blanks = [&] {
        while (at < instance.size() && (instance[at] == ' ' || instance[at] == '\t')) ++at;
    };
    const auto take = [&](char c) {
        if (at >= instance.size() || instance[at] != c) return false;
        ++at;
        return true;
    };
    skip_blanks();
    if (!take('0')) return std::nullopt;
    skip_blanks();
    if (!take(',')) return std::nullopt;
    skip_blanks();
    // The result is ignored on purpose, as the sign is optional.
    take('+');
    const std::size_t digits = at;
    std::uint64_t value = 0;
    for (; at < instance.size() && instance[at] >= '0' && instance[at] <= '9'; ++at) {
        value = value * 10 + static_cast<unsigned>(instance[at] - '0');
        // Checked after every digit, so `value` fits 32 bits before the next multiplication and
        // the 64-bit sum cannot overflow.
        if (value > UINT_MAX) return std::nullopt;
    }
    // No digit at all, as in "0," or "0,_Total".
    if (at == digits) return std::nullopt;
    skip_blanks();
    if (at != instance.size()) return std::nullopt;
    return static_cast<unsigned>(value);
}

// Converts a reading in milliwatts: 15500 gives 15.5. An empty result means no usable reading,
// which is different from 0 W.
std::optional<double> energy_meter_watts(const std::optional<CounterValue>& read) {
    if (!read || read->status != kCounterValidData) return std::nullopt;
    const double watts = read->value / 1000;
    if (!is_power_value(watts)) return std::nullopt;
    return watts;
}

std::optional<double> power_meter_watts(std::span<const CounterItem> items) {
    double milliwatts = 0;
    // Tells a true sum of 0 from the case that no item was usable.
    bool accepted = false;
    for (const CounterItem& item : items) {
        if (!counts(item) || !is_power_value(item.value)) continue;
        milliwatts += item.value;
        accepted = true;
    }
    if (!accepted) return std::nullopt;
    return milliwatts / 1000;
}

CpuSample evaluate_cpu_sample(const CpuIdentity& identity, std::span<const CounterItem> utility,
                              std::span<const CounterItem> performance, PackagePower power) {
    CpuSample sample;
    sample.package_power_w = power.watts;
    // The source is named only with a value, so an empty reading does not claim one.
    sample.power_source = power.watts ? power.source : "";
    sample.model = identity.model;
    sample.vendor = identity.vendor;
    sample.nominal_mhz = identity.nominal_mhz;

    const PerformanceByNumber performance_values = performance_by_number(performance);
    const Distinct classes = distinct(identity.topology, &CpuSetCore::efficiency_class);
    // Hybrid means at least two efficiency classes. The highest class is taken as the P-cores:
    // with classes 0 and 1, class 1.
    sample.hybrid = classes.count > 1;
    const std::uint8_t p_core_class = static_cast<std::uint8_t>(std::max(classes.highest, 0));
    // Several last-level caches are read as several CCDs only for this vendor string; for others
    // the flag stays false and group_cores does not split by cache.
    const bool multi_ccd =
        identity.vendor == "AuthenticAMD" && distinct(identity.topology, &CpuSetCore::last_level_cache_index).count > 1;
    // Needs at least two readings. If all show the same value above 100, say 120 and 120, they say
    // nothing about the single processors; 120 and 118 do not set the flag.
    if (performance_values.size() > 1 && performance_values.front().second > 100) {
        const double first = performance_values.front().second;
        sample.clocks_indistinguishable = std::ranges::all_of(
            performance_values, [&](const auto& entry) { return std::abs(entry.second - first) < 1e-9; });
    }

    bool any_item = false;
    sample.processors.reserve(utility.size());
    for (const CounterItem& item : utility) {
        if (!counts(item)) continue;
        any_item = true;
        // Only the overall total counts here; "0,_Total" does not match and is dropped below for
        // having no number. The clamp is needed because the utility counter can exceed 100 on a
        // boosted processor.
        if (*item.name == "_Total") sample.total_load_pct = std::clamp(item.value, 0.0, 100.0);
        const auto number = group0_processor(*item.name);
        if (!number) continue;
        ProcessorLoad processor;
        processor.number = *number;
        processor.multi_ccd = multi_ccd;
        // Without a topology entry each processor stands as its own core.
        processor.core_index = static_cast<std::uint8_t>(*number);
        std::uint8_t efficiency_class = 0;
        // The topology is keyed by 8 bits. Without this check the cast would turn 256 into 0 and
        // fetch the entry of another processor.
        if (*number <= 0xFF) {
            if (const auto found = identity.topology.find(static_cast<std::uint8_t>(*number));
                found != identity.topology.end()) {
                processor.core_index = found->second.core_index;
                processor.ccd_index = found->second.last_level_cache_index;
                efficiency_class = found->second.efficiency_class;
            }
        }
        // 0 is a CPU with one kind of core, 1 a P-core, 2 any lower class. On a hybrid CPU a
        // processor missing from the topology keeps class 0 and so lands in 2.
        processor.kind = !sample.hybrid ? 0 : efficiency_class == p_core_class ? 1 : 2;
        processor.load_pct = std::clamp(item.value, 0.0, 100.0);
        if (const auto max = identity.max_mhz.find(*number); max != identity.max_mhz.end()) {
            // With 3000 MHz nominal the maximum must exceed 3030, so a reported 3000 is no turbo
            // limit and never caps the estimate.
            processor.max_known = max->second > kTurboMargin * identity.nominal_mhz;
            processor.max_mhz = max->second;
        }
        // Without a reading the clock stays unknown, while the load is still reported.
        if (const double* performance_pct = find_performance(performance_values, *number)) {
            processor.performance_known = processor.clock_known = true;
            processor.performance_pct = *performance_pct;
            // The counter is a percentage of the nominal clock: 3000 MHz at 140 gives 4200. With a
            // known maximum of 4000 the clock becomes 4000 and `capped` is set.
            const double estimate = identity.nominal_mhz * *performance_pct / 100;
            processor.capped = processor.max_known && estimate > processor.max_mhz;
            processor.clock_mhz = processor.capped ? processor.max_mhz : estimate;
        }
        sample.processors.push_back(processor);
    }
    // A lone "_Total" already counts as data although it adds no processor, which is why the
    // reports also test for an empty list.
    sample.no_data = !any_item;
    // Also true when there are no processors.
    sample.no_turbo_max = std::ranges::none_of(sample.processors, &ProcessorLoad::max_known);
    // Instances come in name order ("0,10" before "0,2"); each number occurs once.
    std::ranges::sort(sample.processors, {}, &ProcessorLoad::number);
    return sample;
}

// Groups are keyed by label and appear in the order their first processor is met, which follows
// the processor numbers in a sample from evaluate_cpu_sample.
std::vector<CoreGroup> group_cores(const std::vector<ProcessorLoad>& processors) {
    // Running totals for one group, kept beside `groups` under the same index, because the result
    // holds only counts and averages.
    struct Sums {
        std::set<std::uint8_t> cores;
        double load = 0;
        double clock = 0;
        unsigned clocks = 0;
    };
    std::vector<CoreGroup> groups;
    std::vector<Sums> sums;
    for (const ProcessorLoad& processor : processors) {
        // Core type wins over CCD. The cache index starts at 0 but the label at 1, so index 0
        // reads "CCD 1".
        const std::string label = processor.kind == 1   ? "P-Kerne"
                                  : processor.kind == 2 ? "E-Kerne"
                                  : processor.multi_ccd ? "CCD " + std::to_string(processor.ccd_index + 1)
                                                        : "Alle Kerne";
        auto group = std::ranges::find(groups, label, &CoreGroup::label);
        if (group == groups.end()) {
            groups.push_back({label});
            // Both vectors must grow together, or the index taken below would point to the wrong
            // totals.
            sums.emplace_back();
            // push_back may have moved the elements, so the iterator is taken anew.
            group = groups.end() - 1;
        }
        Sums& sum = sums[static_cast<std::size_t>(group - groups.begin())];
        // Threads of one core share a core index and the set keeps it once: 16 threads on 8 cores
        // count as 8.
        sum.cores.insert(processor.core_index);
        sum.load += processor.load_pct;
        if (processor.clock_known) {
            sum.clock += processor.clock_mhz;
            ++sum.clocks;
        }
        ++group->threads;
        group->any_capped = group->any_capped || processor.capped;
    }
    for (std::size_t i = 0; i < groups.size(); ++i) {
        groups[i].cores = static_cast<unsigned>(sums[i].cores.size());
        // Never divides by zero, as a group is created only together with its first processor.
        groups[i].load_pct = sums[i].load / groups[i].threads;
        groups[i].has_clock = sums[i].clocks > 0;
        // Divides by the processors with a clock, not by all threads: 4000 MHz and one unknown
        // average to 4000, not 2000.
        if (groups[i].has_clock) groups[i].clock_mhz = sums[i].clock / sums[i].clocks;
    }
    return groups;
}

// 4200 gives "4,20 GHz".
std::string format_ghz(double mhz) {
    std::string text = format_decimal(mhz / 1000, 2);
    std::ranges::replace(text, '.', ',');
    return text + " GHz";
}

// Takes over the query and gives nothing if it is null or either processor counter cannot be
// added. A missing power counter is no failure; package power is then just empty.
std::optional<CpuMonitor> CpuMonitor::create(std::unique_ptr<CounterQuery> query, CpuIdentity identity) {
    if (!query) return std::nullopt;
    const auto utility = query->add(kUtilityPath);
    const auto performance = query->add(kPerformancePath);
    std::optional<CounterId> energy_meter = query->add(kEnergyMeterPath);
    std::optional<CounterId> power_meter;
    // Asked for only as a substitute, so at most one of the two power counters is ever set.
    if (!energy_meter) power_meter = query->add(kPowerMeterPath);
    if (!utility || !performance) return std::nullopt;  // the query closes with its owner
    CpuMonitor monitor(std::move(query), std::move(identity));
    monitor.utility_ = *utility;
    monitor.performance_ = *performance;
    monitor.energy_meter_ = energy_meter;
    monitor.power_meter_ = power_meter;
    return monitor;
}

PackagePower CpuMonitor::package_power() {
    // The choice depends on which counter was registered, not on its reading: an energy meter
    // without a valid value gives empty watts and does not switch to the power meter.
    if (energy_meter_) return {energy_meter_watts(query_->value(*energy_meter_)), "Energy Meter"};
    if (power_meter_) return {power_meter_watts(query_->items(*power_meter_)), "Power Meter"};
    return {};
}

CpuSample CpuMonitor::sample() {
    // Must come before the reads below, so that load, performance and power all belong to the same
    // collection.
    query_->collect();
    const std::vector<CounterItem> utility = query_->items(utility_);
    // Uncapped, or the estimated clock could never exceed the nominal clock.
    const std::vector<CounterItem> performance = query_->items(performance_, PercentCap::uncapped);
    return evaluate_cpu_sample(identity_, utility, performance, package_power());
}

// Builds the whole report as lines for people, with decimals cut for display; cpu_report_json
// passes on the unrounded numbers.
std::string cpu_report_text(const CpuSample& sample, const MaxClocks& max_mhz) {
    std::string text = line_ended("CPU · " + sample.model);
    text += line_ended("Hersteller " + sample.vendor + " · Nenntakt " + format_ghz(sample.nominal_mhz) +
                       " · Gesamtlast " + format_decimal(sample.total_load_pct, 1) + " %");
    // The emptiness test guards begin() and rbegin(), which must not be dereferenced on an empty
    // map.
    const std::string first = max_mhz.empty() ? "nicht lesbar" : format_shortest(max_mhz.begin()->second) + " MHz";
    const std::string last = max_mhz.empty() ? "–" : format_shortest(max_mhz.rbegin()->second) + " MHz";
    text += line_ended("Höchsttakt laut Windows: Prozessor 0 " + first + " · letzter Prozessor " + last +
                       " (ohne Admin; gleich dem Nenntakt = kein Turbo-Deckel, Takte sind Schätzungen)");
    text += "Temperatur: – (braucht Treiber, ohne Treiber nicht lesbar)\n";
    text += "Spannung/Leistungsgrenzen: braucht Treiber, nicht enthalten\n";
    // Both loops below then add nothing, so this line explains the missing table.
    if (sample.no_data || sample.processors.empty()) text += "Kerne: keine Werte (Messung noch nicht fertig)\n";
    for (const CoreGroup& group : group_cores(sample.processors)) {
        text += line_ended(group.label + ": " + std::to_string(group.cores) + " Kerne (" +
                           std::to_string(group.threads) + " Threads) · Last " + format_decimal(group.load_pct, 1) +
                           " % · Takt " + (group.has_clock ? format_ghz(group.clock_mhz) : "–"));
    }
    for (const ProcessorLoad& processor : sample.processors) {
        // The widths keep the columns aligned: two for the number and five for the load, the
        // length of "100.0".
        text +=
            line_ended("  Prozessor " + pad_left(std::to_string(processor.number), 2) + ": Last " +
                       pad_left(format_decimal(processor.load_pct, 1), 5) + " % · Takt " + clock_or_dash(processor));
    }
    return text;
}

nlohmann::ordered_json cpu_report_json(const std::optional<CpuReading>& reading) {
    using nlohmann::ordered_json;
    // Both outcomes carry the same two keys, with null in the one that does not apply, so a reader
    // can test "cpu_error" without looking for missing keys.
    if (!reading) return {{"cpu", nullptr}, {"cpu_error", "CPU-Zähler (Processor Information) nicht verfügbar"}};
    const CpuSample& sample = reading->sample;
    const MaxClocks& max_mhz = reading->max_mhz;
    // An unknown clock becomes null, so it cannot be mistaken for a reading of 0 MHz.
    const auto clock = [](bool known, double mhz) { return known ? ordered_json(mhz) : ordered_json(nullptr); };
    ordered_json groups = ordered_json::array();
    for (const CoreGroup& group : group_cores(sample.processors)) {
        groups.push_back({{"label", group.label},
                          {"cores", group.cores},
                          {"threads", group.threads},
                          {"load_percent", group.load_pct},
                          {"clock_mhz", clock(group.has_clock, group.clock_mhz)}});
    }
    ordered_json processors = ordered_json::array();
    for (const ProcessorLoad& processor : sample.processors) {
        processors.push_back({{"number", processor.number},
                              {"load_percent", processor.load_pct},
                              {"clock_mhz", clock(processor.clock_known, processor.clock_mhz)}});
    }
    // ordered_json keeps the keys in the order written here. The two maximum clocks test for an
    // empty map a second time in their argument, because arguments are evaluated before `clock`
    // looks at its flag.
    const ordered_json cpu = {
        {"model", sample.model},
        {"vendor", sample.vendor},
        {"nominal_mhz", sample.nominal_mhz},
        {"total_load_percent", sample.total_load_pct},
        {"max_mhz_first_processor", clock(!max_mhz.empty(), max_mhz.empty() ? 0 : max_mhz.begin()->second)},
        {"max_mhz_last_processor", clock(!max_mhz.empty(), max_mhz.empty() ? 0 : max_mhz.rbegin()->second)},
        {"temperature_c", nullptr},  // needs a driver, like the text says
        {"has_values", !sample.no_data && !sample.processors.empty()},
        {"core_groups", std::move(groups)},
        {"processors", std::move(processors)}};
    return {{"cpu", cpu}, {"cpu_error", nullptr}};
}

}  // namespace tw
