#include "cpu/cpu_monitor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "base/text.h"

namespace tw {
namespace {

constexpr const char* kUtilityPath = "\\Processor Information(*)\\% Processor Utility";
constexpr const char* kPerformancePath = "\\Processor Information(*)\\% Processor Performance";
constexpr const char* kEnergyMeterPath = "\\Energy Meter(RAPL_Package0_PKG)\\Power";
constexpr const char* kPowerMeterPath = "\\Power Meter(*)\\Power";
// A maximum clock only counts as a turbo cap above this share of the nominal clock.
constexpr double kTurboMargin = 1.01;

bool counts(const CounterItem& item) { return item.status <= kCounterNewData && item.name; }

bool is_power_value(double watts) { return watts == 0 || (std::isfinite(watts) && watts > 0); }

std::set<std::uint8_t> distinct(const CpuTopology& topology, std::uint8_t CpuSetCore::*field) {
    std::set<std::uint8_t> values;
    for (const auto& [processor, core] : topology) values.insert(core.*field);
    return values;
}

std::string line_ended(std::string text) { return text + "\n"; }

std::string clock_or_dash(const ProcessorLoad& processor) {
    return processor.clock_known ? format_decimal(processor.clock_mhz, 0) + " MHz" : "–";
}

}  // namespace

std::optional<unsigned> group0_processor(std::string_view instance) {
    const std::size_t comma = instance.find(',');
    if (comma == std::string_view::npos || trim(instance.substr(0, comma)) != "0") return std::nullopt;
    std::string_view number = trim(instance.substr(comma + 1));
    if (number.starts_with('+')) number.remove_prefix(1);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (number.empty() || error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return value;
}

std::optional<double> energy_meter_watts(const std::optional<CounterValue>& read) {
    if (!read || read->status != kCounterValidData) return std::nullopt;
    const double watts = read->value / 1000;
    if (!is_power_value(watts)) return std::nullopt;
    return watts;
}

std::optional<double> power_meter_watts(std::span<const CounterItem> items) {
    double milliwatts = 0;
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
    sample.power_source = power.watts ? power.source : "";
    sample.model = identity.model;
    sample.vendor = identity.vendor;
    sample.nominal_mhz = identity.nominal_mhz;

    std::map<unsigned, double> performance_by_number;
    for (const CounterItem& item : performance) {
        if (!counts(item)) continue;
        if (const auto number = group0_processor(*item.name)) performance_by_number[*number] = item.value;
    }
    const std::set<std::uint8_t> classes = distinct(identity.topology, &CpuSetCore::efficiency_class);
    sample.hybrid = classes.size() > 1;
    const std::uint8_t p_core_class = classes.empty() ? 0 : *classes.rbegin();
    const bool multi_ccd = identity.vendor == "AuthenticAMD" &&
                           distinct(identity.topology, &CpuSetCore::last_level_cache_index).size() > 1;
    if (performance_by_number.size() > 1 && performance_by_number.begin()->second > 100) {
        const double first = performance_by_number.begin()->second;
        sample.clocks_indistinguishable = std::ranges::all_of(
            performance_by_number, [&](const auto& entry) { return std::abs(entry.second - first) < 1e-9; });
    }

    bool any_item = false;
    for (const CounterItem& item : utility) {
        if (!counts(item)) continue;
        any_item = true;
        if (*item.name == "_Total") sample.total_load_pct = std::clamp(item.value, 0.0, 100.0);
        const auto number = group0_processor(*item.name);
        if (!number) continue;
        ProcessorLoad processor;
        processor.number = *number;
        processor.multi_ccd = multi_ccd;
        processor.core_index = static_cast<std::uint8_t>(*number);
        std::uint8_t efficiency_class = 0;
        if (*number <= 0xFF) {
            if (const auto found = identity.topology.find(static_cast<std::uint8_t>(*number));
                found != identity.topology.end()) {
                processor.core_index = found->second.core_index;
                processor.ccd_index = found->second.last_level_cache_index;
                efficiency_class = found->second.efficiency_class;
            }
        }
        processor.kind = !sample.hybrid ? 0 : efficiency_class == p_core_class ? 1 : 2;
        processor.load_pct = std::clamp(item.value, 0.0, 100.0);
        if (const auto max = identity.max_mhz.find(*number); max != identity.max_mhz.end()) {
            processor.max_known = max->second > kTurboMargin * identity.nominal_mhz;
            processor.max_mhz = max->second;
        }
        if (const auto found = performance_by_number.find(*number); found != performance_by_number.end()) {
            processor.performance_known = processor.clock_known = true;
            processor.performance_pct = found->second;
            const double estimate = identity.nominal_mhz * found->second / 100;
            processor.capped = processor.max_known && estimate > processor.max_mhz;
            processor.clock_mhz = processor.capped ? processor.max_mhz : estimate;
        }
        sample.processors.push_back(processor);
    }
    sample.no_data = !any_item;
    sample.no_turbo_max = std::ranges::none_of(sample.processors, &ProcessorLoad::max_known);
    std::ranges::stable_sort(sample.processors, {}, &ProcessorLoad::number);
    return sample;
}

std::vector<CoreGroup> group_cores(const std::vector<ProcessorLoad>& processors) {
    struct Sums {
        std::set<std::uint8_t> cores;
        double load = 0;
        double clock = 0;
        unsigned clocks = 0;
    };
    std::vector<CoreGroup> groups;
    std::vector<Sums> sums;
    for (const ProcessorLoad& processor : processors) {
        const std::string label = processor.kind == 1   ? "P-Kerne"
                                  : processor.kind == 2 ? "E-Kerne"
                                  : processor.multi_ccd ? "CCD " + std::to_string(processor.ccd_index + 1)
                                                        : "Alle Kerne";
        auto group = std::ranges::find(groups, label, &CoreGroup::label);
        if (group == groups.end()) {
            groups.push_back({label});
            sums.emplace_back();
            group = groups.end() - 1;
        }
        Sums& sum = sums[static_cast<std::size_t>(group - groups.begin())];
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
        groups[i].load_pct = sums[i].load / groups[i].threads;
        groups[i].has_clock = sums[i].clocks > 0;
        if (groups[i].has_clock) groups[i].clock_mhz = sums[i].clock / sums[i].clocks;
    }
    return groups;
}

std::string format_ghz(double mhz) {
    std::string text = format_decimal(mhz / 1000, 2);
    std::ranges::replace(text, '.', ',');
    return text + " GHz";
}

std::optional<CpuMonitor> CpuMonitor::create(std::unique_ptr<CounterQuery> query, CpuIdentity identity) {
    if (!query) return std::nullopt;
    const auto utility = query->add(kUtilityPath);
    const auto performance = query->add(kPerformancePath);
    std::optional<CounterId> energy_meter = query->add(kEnergyMeterPath);
    std::optional<CounterId> power_meter;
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
    if (energy_meter_) return {energy_meter_watts(query_->value(*energy_meter_)), "Energy Meter"};
    if (power_meter_) return {power_meter_watts(query_->items(*power_meter_)), "Power Meter"};
    return {};
}

CpuSample CpuMonitor::sample() {
    query_->collect();
    const std::vector<CounterItem> utility = query_->items(utility_);
    // Uncapped, or the estimated clock could never exceed the nominal clock.
    const std::vector<CounterItem> performance = query_->items(performance_, PercentCap::uncapped);
    return evaluate_cpu_sample(identity_, utility, performance, package_power());
}

std::string cpu_report_text(const CpuSample& sample, const MaxClocks& max_mhz) {
    std::string text = line_ended("CPU · " + sample.model);
    text += line_ended("Hersteller " + sample.vendor + " · Nenntakt " + format_ghz(sample.nominal_mhz) +
                       " · Gesamtlast " + format_decimal(sample.total_load_pct, 1) + " %");
    const std::string first = max_mhz.empty() ? "nicht lesbar" : format_shortest(max_mhz.begin()->second) + " MHz";
    const std::string last = max_mhz.empty() ? "–" : format_shortest(max_mhz.rbegin()->second) + " MHz";
    text += line_ended("Höchsttakt laut Windows: Prozessor 0 " + first + " · letzter Prozessor " + last +
                       " (ohne Admin; gleich dem Nenntakt = kein Turbo-Deckel, Takte sind Schätzungen)");
    text += "Temperatur: – (braucht Treiber, ohne Treiber nicht lesbar)\n";
    text += "Spannung/Leistungsgrenzen: braucht Treiber, nicht enthalten\n";
    if (sample.no_data || sample.processors.empty()) text += "Kerne: keine Werte (Messung noch nicht fertig)\n";
    for (const CoreGroup& group : group_cores(sample.processors)) {
        text += line_ended(group.label + ": " + std::to_string(group.cores) + " Kerne (" +
                           std::to_string(group.threads) + " Threads) · Last " + format_decimal(group.load_pct, 1) +
                           " % · Takt " + (group.has_clock ? format_ghz(group.clock_mhz) : "–"));
    }
    for (const ProcessorLoad& processor : sample.processors) {
        text += line_ended("  Prozessor " + pad_left(std::to_string(processor.number), 2) + ": Last " +
                           pad_left(format_decimal(processor.load_pct, 1), 5) + " % · Takt " +
                           clock_or_dash(processor));
    }
    return text;
}

}  // namespace tw
