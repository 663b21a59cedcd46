/*
 * Feeds made-up counter items and CPU descriptions through the path from raw readings to report.
 * evaluate_cpu_sample turns utility and performance items into loads and clock estimates per
 * processor, group_cores averages those into core groups, and the text and JSON reports print the
 * result. CpuMonitor is tested on top of that with a fake counter query, which records the
 * counters it adds and how it reads them. No real counters are needed, so each expected figure can
 * be worked out by hand from the inputs beside it.
 */
#include "cpu/cpu_monitor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "support/fake_counters.h"

namespace tw {
namespace {

using testing::FakeCounter;
using testing::FakeCounterLog;
using testing::FakeCounterQuery;
using testing::valid;

// Builds one entry of a counter array. Status 0 marks a usable value; the tests pass 2 for an
// entry that must be ignored even though its value looks plausible.
CounterItem item(const char* name, double value, std::uint32_t status = 0) {
    return {std::string(name), status, value};
}

TEST(CpuInstances, OnlyProcessorsOfGroupZero) {
    // Names have the form "group,number". Spaces around either part and a single plus sign are
    // tolerated, but the group must be exactly "0", so "00,1" is refused. The last row has a
    // number too large for 32 bits, which must give no processor instead of a wrapped one.
    const std::pair<const char*, std::optional<unsigned>> cases[] = {
        {"0,7", 7},
        {" 0 , +12 ", 12},
        {"0,_Total", std::nullopt},
        {"1,3", std::nullopt},
        {"_Total", std::nullopt},
        {"00,1", std::nullopt},
        {"0,", std::nullopt},
        {"0,-1", std::nullopt},
        {"0,1x", std::nullopt},
        {"0,++1", std::nullopt},
        {"0,99999999999", std::nullopt},
    };
    for (const auto& [name, number] : cases) EXPECT_EQ(group0_processor(name), number) << name;
}

TEST(CpuSampleTest, ClockEstimateAndItsCap) {
    struct Case {
        const char* name;
        double nominal;
        std::optional<double> max;
        double performance;
        double clock;
        bool capped;
        bool max_known;
    };
    // The estimate is nominal × performance / 100, cut to the listed maximum: 4000 × 1.40 = 5600
    // becomes 5000. A maximum counts only above 1.01 × nominal, so 4020 stays below the 4040
    // needed and 5600 stands. With a nominal clock of 0 the clock is 0, yet still marked as known.
    const Case cases[] = {
        {"above the maximum", 4000, 5000, 140, 5000, true, true},
        {"maximum not above 1.01 × nominal", 4000, 4020, 140, 5600, false, false},
        {"below the maximum", 4000, 5000, 112.5, 4500, false, true},
        {"no maximum listed", 4000, std::nullopt, 112.5, 4500, false, false},
        {"no nominal clock", 0, 5000, 112.5, 0, false, true},
    };
    for (const Case& c : cases) {
        CpuIdentity identity{"M", "GenuineIntel", c.nominal, {}, {}};
        if (c.max) identity.max_mhz[0] = *c.max;
        const CpuSample sample =
            evaluate_cpu_sample(identity, std::vector{item("0,0", 50)}, std::vector{item("0,0", c.performance)}, {});
        ASSERT_EQ(sample.processors.size(), 1u) << c.name;
        const ProcessorLoad& processor = sample.processors[0];
        EXPECT_TRUE(processor.clock_known) << c.name;
        EXPECT_DOUBLE_EQ(processor.clock_mhz, c.clock) << c.name;
        EXPECT_EQ(processor.capped, c.capped) << c.name;
        EXPECT_EQ(processor.max_known, c.max_known) << c.name;
        // With a single processor, the flag for the whole sample is simply the opposite of that
        // processor's max_known.
        EXPECT_EQ(sample.no_turbo_max, !c.max_known) << c.name;
    }
}

TEST(CpuSampleTest, LoadsFlagsAndOrder) {
    const CpuIdentity identity{"M", "AuthenticAMD", 3000, {{0, {0, 0, 0}}, {1, {0, 0, 0}}}, {}};
    // Of these eight entries three become processors: the totals, group 1, the entry with status 2
    // and the one without a name drop out. Loads are held to 0 to 100, so -5 becomes 0 and 120
    // becomes 100, and the result is sorted by processor number. The overall load comes from
    // "_Total" and is cut from 140 to 100.
    const std::vector<CounterItem> utility = {
        item("0,_Total", 30), item("_Total", 140), item("0,2", -5),    item("1,0", 50),
        item("0,1", 120),     item("0,0", 42.5),   item("0,3", 80, 2), {std::nullopt, 0, 10},
    };
    const std::vector<CounterItem> indistinguishable = {item("0,1", 112.5), item("0,0", 112.5), item("0,2", 112.5)};
    CpuSample sample = evaluate_cpu_sample(identity, utility, indistinguishable, {});
    EXPECT_EQ(sample.total_load_pct, 100);
    EXPECT_FALSE(sample.no_data);
    EXPECT_TRUE(sample.clocks_indistinguishable);
    std::vector<std::tuple<unsigned, double, bool>> seen;
    for (const auto& p : sample.processors) seen.emplace_back(p.number, p.load_pct, p.clock_known);
    EXPECT_EQ(seen, (std::vector<std::tuple<unsigned, double, bool>>{{0, 42.5, true}, {1, 100, true}, {2, 0, true}}));
    EXPECT_EQ(sample.processors[2].core_index, 2);  // not in the topology: its own number

    // Equal values raise the flag only if there are at least two of them and they differ from 100:
    // processors all at nominal clock are plausible, and one value has nothing to be compared
    // with.
    const std::pair<std::vector<CounterItem>, bool> performance_cases[] = {
        {{item("0,0", 100), item("0,1", 100)}, false},
        {{item("0,0", 112.5)}, false},
        {{item("0,0", 112.5), item("0,1", 112.6)}, false},
    };
    for (const auto& [performance, expected] : performance_cases) {
        EXPECT_EQ(evaluate_cpu_sample(identity, utility, performance, {}).clocks_indistinguishable, expected);
    }
    // The only entry is unusable, so the sample reports no data instead of a load of zero.
    sample = evaluate_cpu_sample(identity, std::vector{item("1,0", 5, 2)}, {}, {});
    EXPECT_TRUE(sample.no_data);
    EXPECT_TRUE(sample.processors.empty());
}

TEST(CpuSampleTest, PackagePowerCountsOnlyAcceptedValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The reading is divided by 1000, so 45000 gives 45 W. It needs the valid status: the same
    // number with kCounterNewData is refused. Negative zero passes as zero.
    EXPECT_EQ(energy_meter_watts(valid(45000)), 45);
    EXPECT_EQ(energy_meter_watts(valid(-0.0)), 0);
    EXPECT_EQ(energy_meter_watts(CounterValue{kCounterNewData, 45000}), std::nullopt);
    EXPECT_EQ(energy_meter_watts(valid(-1)), std::nullopt);
    EXPECT_EQ(energy_meter_watts(valid(nan)), std::nullopt);
    EXPECT_EQ(energy_meter_watts(std::nullopt), std::nullopt);

    // Accepted entries are added up before the division: (20000 + 5000) / 1000 = 25. The negative
    // entry and the one with status 2 are left out without spoiling the sum.
    EXPECT_EQ(power_meter_watts(std::vector{item("a", 20000), item("b", 5000), item("c", -3), item("d", 9, 2)}), 25);
    // A measured zero is a result; only when no entry is accepted does the sum come back empty.
    EXPECT_EQ(power_meter_watts(std::vector{item("a", 0)}), 0);
    EXPECT_EQ(power_meter_watts(std::vector{item("a", -1), item("b", nan)}), std::nullopt);
    EXPECT_EQ(power_meter_watts({}), std::nullopt);
}

// Makes easily averaged processors: number i has a load of 10 × i, the first two run at nominal
// clock and the rest at 1.5 times that, unless a maximum in the identity caps them.
std::vector<ProcessorLoad> processors(const CpuIdentity& identity, int count) {
    std::vector<CounterItem> utility;
    std::vector<CounterItem> performance;
    for (int i = 0; i < count; ++i) {
        const std::string name = "0," + std::to_string(i);
        utility.push_back({name, 0, 10.0 * i});
        performance.push_back({name, 0, i < 2 ? 100.0 : 150.0});
    }
    return evaluate_cpu_sample(identity, utility, performance, {}).processors;
}

TEST(GroupCoresTest, HybridTwoCcdsAndPlain) {
    // Intel hybrid: processors 0-3 on two P cores (class 1), 4-5 E cores (class 0).
    const CpuTopology hybrid = {{0, {0, 0, 1}}, {1, {0, 0, 1}}, {2, {1, 0, 1}},
                                {3, {1, 0, 1}}, {4, {2, 0, 0}}, {5, {3, 0, 0}}};
    // The P cores average loads of 0, 10, 20 and 30 to 15 and clocks of 2000, 2000, 3000 and 3000
    // to 2500. Of the E cores, processor 5 is capped at 2500 while 4 keeps 3000, giving 2750; one
    // capped member is enough to set the last field. Cores are counted by distinct core index,
    // threads by processor.
    CpuIdentity identity{"M", "GenuineIntel", 2000, hybrid, {{0, 3000}, {5, 2500}}};
    EXPECT_EQ(group_cores(processors(identity, 6)), (std::vector<CoreGroup>{{"P-Kerne", 2, 4, 15, true, 2500, false},
                                                                            {"E-Kerne", 2, 2, 45, true, 2750, true}}));

    // AMD with two CCDs: the last-level cache index splits; another vendor does not.
    const CpuTopology two_ccds = {{0, {0, 0, 0}}, {1, {1, 0, 0}}, {2, {8, 1, 0}}, {3, {9, 1, 0}}};
    identity = {"M", "AuthenticAMD", 2000, two_ccds, {}};
    EXPECT_EQ(group_cores(processors(identity, 4)),
              (std::vector<CoreGroup>{{"CCD 1", 2, 2, 5, true, 2000, false}, {"CCD 2", 2, 2, 25, true, 3000, false}}));
    // group_cores receives only the processor loads, so the vendor can reach it only through them.
    // That is why the sample is evaluated again after the change; regrouping the earlier loads
    // would still show two CCDs.
    identity.vendor = "HygonGenuine";
    EXPECT_EQ(group_cores(processors(identity, 4)),
              (std::vector<CoreGroup>{{"Alle Kerne", 4, 4, 15, true, 2500, false}}));

    // Nothing known about the topology, one processor without a clock.
    std::vector<ProcessorLoad> plain = processors({"M", "AuthenticAMD", 1000, {}, {}}, 3);
    // A processor without a clock still counts towards cores, threads and load, but not towards
    // the average clock: (1000 + 1000) / 2, without its 1500.
    plain[2].clock_known = false;
    EXPECT_EQ(group_cores(plain), (std::vector<CoreGroup>{{"Alle Kerne", 3, 3, 10, true, 1000, false}}));
    plain[0].clock_known = plain[1].clock_known = false;
    EXPECT_FALSE(group_cores(plain)[0].has_clock);
    EXPECT_TRUE(group_cores({}).empty());
}

TEST(CpuFormat, GigahertzWithComma) {
    EXPECT_EQ(format_ghz(3700), "3,70 GHz");
    EXPECT_EQ(format_ghz(4499.9), "4,50 GHz");
    EXPECT_EQ(format_ghz(0), "0,00 GHz");
}

TEST(CpuMonitorTest, CountersAndTheirReading) {
    const std::string utility = "\\Processor Information(*)\\% Processor Utility";
    const std::string performance = "\\Processor Information(*)\\% Processor Performance";
    const std::string power_meter = "\\Power Meter(*)\\Power";
    std::map<std::string, FakeCounter> counters = {
        {utility, {std::nullopt, {item("0,0", 25), item("_Total", 25)}}},
        {performance, {std::nullopt, {item("0,0", 112.5)}}},
        {power_meter, {std::nullopt, {item("0", 30000)}}},
    };
    // The query moves into the monitor, so the log lives out here, where the test can still read
    // it. It is declared first and therefore outlives the monitor.
    FakeCounterLog log;
    auto monitor =
        CpuMonitor::create(std::make_unique<FakeCounterQuery>(counters, &log), {"M", "AuthenticAMD", 4000, {}, {}});
    ASSERT_TRUE(monitor);
    EXPECT_EQ(log.added, (std::vector<std::string>{utility, performance, power_meter}));
    const CpuSample sample = monitor->sample();
    EXPECT_EQ(sample.processors[0].clock_mhz, 4500);
    EXPECT_EQ(sample.package_power_w, 30);
    EXPECT_EQ(sample.power_source, "Power Meter");
    // Performance has to be read uncapped. Held at 100, the 112.5 would give 4000 MHz instead of
    // 4500, and no clock above nominal could ever show.
    EXPECT_EQ(log.array_reads, (std::vector<std::pair<std::string, PercentCap>>{{utility, PercentCap::capped},
                                                                                {performance, PercentCap::uncapped},
                                                                                {power_meter, PercentCap::capped}}));

    counters.erase(performance);
    // Without the performance counter there is no monitor at all, rather than one that leaves out
    // the clocks.
    EXPECT_FALSE(CpuMonitor::create(std::make_unique<FakeCounterQuery>(counters, &log), {}));
    EXPECT_FALSE(CpuMonitor::create(nullptr, {}));
}

TEST(CpuReport, LinesOfTheReport) {
    const CpuTopology two_ccds = {{0, {0, 0, 0}}, {1, {0, 0, 0}}, {2, {1, 1, 0}}, {3, {1, 1, 0}}};
    CpuIdentity identity{"AMD Ryzen 9 7950X 16-Core Processor",
                         "AuthenticAMD",
                         4500,
                         two_ccds,
                         {{0, 5881}, {1, 5881}, {2, 5881}, {3, 5881}}};
    // The total is an entry of its own and not the mean of the four loads: that would be 27.635
    // and print as 27.6, not 27.7.
    std::vector<CounterItem> utility = {item("0,0", 3.04), item("0,1", 100), item("0,2", 7.5), item("0,3", 0),
                                        item("_Total", 27.66)};
    std::vector<CounterItem> performance = {item("0,0", 113), item("0,1", 140), item("0,2", 80)};
    const CpuSample sample = evaluate_cpu_sample(identity, utility, performance, {});
    // Processor 1 would reach 4500 × 1.40 = 6300 MHz and is capped at 5881, so CCD 1 averages
    // (5085 + 5881) / 2 = 5483, printed as 5,48 GHz. Processor 3 has no performance value and
    // shows a dash, leaving CCD 2 with the 3600 of processor 2 alone. Percentages keep the decimal
    // point while GHz uses a comma.
    EXPECT_EQ(cpu_report_text(sample, identity.max_mhz),
              "CPU · AMD Ryzen 9 7950X 16-Core Processor\n"
              "Hersteller AuthenticAMD · Nenntakt 4,50 GHz · Gesamtlast 27.7 %\n"
              "Höchsttakt laut Windows: Prozessor 0 5881 MHz · letzter Prozessor 5881 MHz (ohne Admin; "
              "gleich dem Nenntakt = kein Turbo-Deckel, Takte sind Schätzungen)\n"
              "Temperatur: – (braucht Treiber, ohne Treiber nicht lesbar)\n"
              "Spannung/Leistungsgrenzen: braucht Treiber, nicht enthalten\n"
              "CCD 1: 1 Kerne (2 Threads) · Last 51.5 % · Takt 5,48 GHz\n"
              "CCD 2: 1 Kerne (2 Threads) · Last 3.8 % · Takt 3,60 GHz\n"
              "  Prozessor  0: Last   3.0 % · Takt 5085 MHz\n"
              "  Prozessor  1: Last 100.0 % · Takt 5881 MHz\n"
              "  Prozessor  2: Last   7.5 % · Takt 3600 MHz\n"
              "  Prozessor  3: Last   0.0 % · Takt –\n");

    // The two dashes differ in meaning: processor 0 is always named, so its missing maximum is
    // "nicht lesbar", whereas without any processor there is no last one to name. One line
    // replaces the groups and processors.
    const CpuSample empty = evaluate_cpu_sample({kUnreadableModel, "GenuineIntel", 0, {}, {}}, {}, {}, {});
    EXPECT_EQ(cpu_report_text(empty, {}),
              "CPU · CPU (Modell nicht lesbar)\n"
              "Hersteller GenuineIntel · Nenntakt 0,00 GHz · Gesamtlast 0.0 %\n"
              "Höchsttakt laut Windows: Prozessor 0 nicht lesbar · letzter Prozessor – (ohne Admin; "
              "gleich dem Nenntakt = kein Turbo-Deckel, Takte sind Schätzungen)\n"
              "Temperatur: – (braucht Treiber, ohne Treiber nicht lesbar)\n"
              "Spannung/Leistungsgrenzen: braucht Treiber, nicht enthalten\n"
              "Kerne: keine Werte (Messung noch nicht fertig)\n");
}

// Going through the written text checks what a reader of the report receives, not just the object
// in memory.
nlohmann::json read_back(const std::optional<CpuReading>& reading) {
    return nlohmann::json::parse(cpu_report_json(reading).dump());
}

// A number, or null where the text shows "–".
void expect_number(const nlohmann::json& value, std::optional<double> expected, const std::string& where) {
    if (!expected) {
        EXPECT_TRUE(value.is_null()) << where << ": " << value;
        return;
    }
    // The assertion leaves only this helper, so the calling test goes on to its remaining values.
    ASSERT_TRUE(value.is_number()) << where << ": " << value;
    // The tolerance absorbs binary rounding in the averages, yet is tight enough to notice a value
    // rounded for display, such as 51.5 for 51.52.
    EXPECT_NEAR(value.get<double>(), *expected, 1e-9) << where;
}

TEST(CpuReportJson, TheFactsOfTheTextReport) {
    const CpuTopology two_ccds = {{0, {0, 0, 0}}, {1, {0, 0, 0}}, {2, {1, 1, 0}}, {3, {1, 1, 0}}};
    // The last maximum differs from the others so that mixing up the first and last processor
    // would show.
    CpuIdentity identity{"AMD Ryzen 9 7950X 16-Core Processor",
                         "AuthenticAMD",
                         4500,
                         two_ccds,
                         {{0, 5881}, {1, 5881}, {2, 5881}, {3, 5700}}};
    std::vector<CounterItem> utility = {item("0,0", 3.04), item("0,1", 100), item("0,2", 7.5), item("0,3", 0),
                                        item("_Total", 27.66)};
    std::vector<CounterItem> performance = {item("0,0", 113), item("0,1", 140), item("0,2", 80)};
    const nlohmann::json document =
        read_back(CpuReading{evaluate_cpu_sample(identity, utility, performance, {}), identity.max_mhz});
    EXPECT_TRUE(document["cpu_error"].is_null());
    const nlohmann::json& cpu = document["cpu"];
    EXPECT_EQ(cpu["model"], "AMD Ryzen 9 7950X 16-Core Processor");
    EXPECT_EQ(cpu["vendor"], "AuthenticAMD");
    expect_number(cpu["nominal_mhz"], 4500, "nominal");
    expect_number(cpu["total_load_percent"], 27.66, "total");
    expect_number(cpu["max_mhz_first_processor"], 5881, "first max");
    expect_number(cpu["max_mhz_last_processor"], 5700, "last max");
    expect_number(cpu["temperature_c"], std::nullopt, "temperature");
    EXPECT_EQ(cpu["has_values"], true);

    struct Group {
        const char* label;
        unsigned cores, threads;
        double load;
        std::optional<double> clock;
    };
    const Group groups[] = {{"CCD 1", 1, 2, 51.52, (5085.0 + 5881) / 2}, {"CCD 2", 1, 2, 3.75, 3600}};
    // The sizes must match before the loop, since it indexes the JSON array by the expected count.
    ASSERT_EQ(cpu["core_groups"].size(), std::size(groups));
    for (std::size_t i = 0; i < std::size(groups); ++i) {
        const nlohmann::json& group = cpu["core_groups"][i];
        EXPECT_EQ(group["label"], groups[i].label);
        EXPECT_EQ(group["cores"], groups[i].cores) << groups[i].label;
        EXPECT_EQ(group["threads"], groups[i].threads) << groups[i].label;
        expect_number(group["load_percent"], groups[i].load, groups[i].label);
        expect_number(group["clock_mhz"], groups[i].clock, groups[i].label);
    }
    // Processor 1's estimate is capped at its Windows maximum; 3 has no performance value.
    const std::pair<double, std::optional<double>> processors[] = {
        {3.04, 5085}, {100, 5881}, {7.5, 3600}, {0, std::nullopt}};
    ASSERT_EQ(cpu["processors"].size(), std::size(processors));
    for (unsigned n = 0; n < std::size(processors); ++n) {
        const nlohmann::json& processor = cpu["processors"][n];
        EXPECT_EQ(processor["number"], n);
        expect_number(processor["load_percent"], processors[n].first, "load " + std::to_string(n));
        expect_number(processor["clock_mhz"], processors[n].second, "clock " + std::to_string(n));
    }
}

TEST(CpuReportJson, NoValuesAndNoCounters) {
    const CpuSample empty = evaluate_cpu_sample({kUnreadableModel, "GenuineIntel", 0, {}, {}}, {}, {}, {});
    const nlohmann::json document = read_back(CpuReading{empty, {}});
    EXPECT_EQ(document["cpu"]["model"], kUnreadableModel);
    EXPECT_EQ(document["cpu"]["has_values"], false);
    expect_number(document["cpu"]["max_mhz_first_processor"], std::nullopt, "first max");
    expect_number(document["cpu"]["max_mhz_last_processor"], std::nullopt, "last max");
    // Empty lists stay arrays and do not turn into null, so a reader can loop over them without a
    // special case.
    EXPECT_EQ(document["cpu"]["core_groups"], nlohmann::json::array());
    EXPECT_EQ(document["cpu"]["processors"], nlohmann::json::array());

    // Without counters the text mode prints its error line; the same reason here.
    const nlohmann::json missing = read_back(std::nullopt);
    // The key must exist even when its value is null. Checking first also matters because indexing
    // a const JSON object with an absent key is undefined.
    ASSERT_TRUE(missing.contains("cpu"));
    EXPECT_TRUE(missing["cpu"].is_null());
    EXPECT_EQ("FEHLER: " + missing["cpu_error"].get<std::string>() + "\n", kCpuCountersMissing);
}

}  // namespace
}  // namespace tw
