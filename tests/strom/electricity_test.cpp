// Electricity accounting: the integration on the monotonic clock, the saving
// rules, "strom.json" and the texts the window shows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/system.h"
#include "strom/electricity.h"
#include "support/test_folder.h"

namespace tw {
namespace {

// Gives the day "2026-12-14" and the month "2026-12" in the expected counters.
constexpr LocalTime kNoon{2026, 12, 14, 12, 0, 0};

// One call of integrate_power: at_s measures the interval, while the local time only decides which
// day and month the energy belongs to.
struct Step {
    double at_s;
    std::optional<double> total_w;
    LocalTime local = kNoon;
};

// The last field of expected repeats the zeit of start, since only saving sets it.
struct IntegrationCase {
    const char* name;
    ElectricityCounters start;
    std::vector<Step> steps;
    ElectricityCounters expected;  // zeit is not touched by integration
};

// Makes one reading more than there are seconds, as n intervals need n + 1 ends. It starts at 1000
// because only differences between times may matter.
std::vector<Step> steady(double watts, int seconds) {
    std::vector<Step> steps;
    for (int s = 0; s <= seconds; ++s) steps.push_back({1000.0 + s, watts});
    return steps;
}

// Half a month already counted: 1.5 kWh for the day and 7.0 for the month, so a reset of one can
// be told from a reset of both.
const ElectricityCounters kYesterday{"2026-12-13", "2026-12", "2026-12-13 23:59:00", 1.5, 7.0};

// Energy is the mean of both ends times the seconds, divided by 3,600,000: (100 + 300) / 2 W over
// 36 s gives 0.002 kWh. An unusable reading breaks the chain, so in the drop-out case only 0 to 1
// s and 3 to 4 s count, 720 Ws or 0.0002 kWh. A step across midnight goes wholly to the new day:
// 360 W over 10 s makes heute_kwh 0.001 and monat_kwh 7.001, and at a new month both restart at
// 0.001. Where nothing is added, the day and month stay untouched too.
const std::vector<IntegrationCase> kIntegration = {
    {"an hour of 300 W", {}, steady(300, 3600), {"2026-12-14", "2026-12", "", 0.3, 0.3}},
    {"a step of exactly 300 s", {}, {{0, 300}, {300, 300}}, {"2026-12-14", "2026-12", "", 0.025, 0.025}},
    {"a step of 301 s adds nothing", {}, {{0, 300}, {301, 300}}, {}},
    {"a clock that stands still adds nothing", {}, {{5, 300}, {5, 300}}, {}},
    {"a reading that drops out ends the interval",
     {},
     {{0, 360}, {1, 360}, {2, std::nullopt}, {3, 360}, {4, 360}},
     {"2026-12-14", "2026-12", "", 0.0002, 0.0002}},
    {"the average of both ends", {}, {{0, 100}, {36, 300}}, {"2026-12-14", "2026-12", "", 0.002, 0.002}},
    {"a negative or infinite total is no reading",
     {},
     {{0, 360}, {1, -5}, {2, std::numeric_limits<double>::infinity()}, {3, 360}, {13, 360}},
     {"2026-12-14", "2026-12", "", 0.001, 0.001}},
    {"the day changes inside a step",
     kYesterday,
     {{0, 360, {2026, 12, 13, 23, 59, 59}}, {10, 360, {2026, 12, 14, 0, 0, 9}}},
     {"2026-12-14", "2026-12", "2026-12-13 23:59:00", 0.001, 7.001}},
    {"the month changes inside a step",
     kYesterday,
     {{0, 360, {2026, 12, 31, 23, 59, 59}}, {10, 360, {2027, 1, 1, 0, 0, 9}}},
     {"2027-01-01", "2027-01", "2026-12-13 23:59:00", 0.001, 0.001}},
    {"a first reading alone only starts the interval", kYesterday, {{0, 360}}, kYesterday},
};

TEST(Electricity, IntegratesOnTheMonotonicClock) {
    for (const IntegrationCase& c : kIntegration) {
        // A fresh state for each case, so no earlier reading can open an interval.
        ElectricityState state{c.start};
        for (const Step& step : c.steps) integrate_power(state, step.total_w, step.at_s, step.local);
        EXPECT_EQ(state.counters.tag, c.expected.tag) << c.name;
        EXPECT_EQ(state.counters.monat, c.expected.monat) << c.name;
        EXPECT_EQ(state.counters.zeit, c.expected.zeit) << c.name;
        // The hour adds up 3600 small amounts, so rounding errors gather and an exact comparison
        // would be too strict.
        EXPECT_NEAR(state.counters.heute_kwh, c.expected.heute_kwh, 1e-12) << c.name;
        EXPECT_NEAR(state.counters.monat_kwh, c.expected.monat_kwh, 1e-12) << c.name;
    }
}

TEST(Electricity, TotalPowerCountsOnlyUsableComponents) {
    const double inf = std::numeric_limits<double>::infinity();
    // Only 250 and 45.5 count; the unusable 999, the negative and the infinite value are left out
    // one by one without spoiling the total.
    const std::vector<PowerComponent> mixed = {{true, 250}, {false, 999}, {true, -3}, {true, inf}, {true, 45.5}};
    EXPECT_EQ(power_total(mixed), 295.5);
    const std::vector<PowerComponent> none = {{false, 100}, {true, std::nan("")}};
    // With no usable component there is no total at all, which integration treats as a gap and not
    // as 0 W.
    EXPECT_EQ(power_total(none), std::nullopt);
    const std::vector<PowerComponent> zero = {{true, 0}};
    EXPECT_EQ(power_total(zero), 0.0);  // a card at 0 W is a reading
}

class RecordingSink : public ElectricitySink {
public:
    Status save(const ElectricityCounters& counters) override {
        // Recorded before the error is returned, so saved counts attempts, including the failed
        // ones.
        saved.push_back(counters);
        if (error) return fail(*error);
        return {};
    }
    void log(std::string_view line) override { lines.emplace_back(line); }
    std::vector<ElectricityCounters> saved;
    std::vector<std::string> lines;
    std::optional<std::string> error;
};

TEST(Electricity, SavesAtMostOnceAMinuteAndNeverWithoutADay) {
    ElectricityState state;
    RecordingSink sink;
    // This call still counts as an attempt, so the next one is due at 60 s.
    account_second(state, 300, 0, kNoon, sink);  // no day yet: nothing to save
    account_second(state, 300, 1, kNoon,
                   sink);  // now there is one, but the last attempt was a second ago
    EXPECT_TRUE(sink.saved.empty());
    // The local seconds wrap while the minute stays, so the call at 60 s carries 12:00:00, the
    // time expected in zeit.
    for (int s = 2; s <= 60; ++s) account_second(state, 300, s, {2026, 12, 14, 12, 0, s % 60}, sink);
    ASSERT_EQ(sink.saved.size(), 1u);
    EXPECT_EQ(sink.saved[0].zeit, "2026-12-14 12:00:00");
    // All 60 intervals are in, including the one ending at 60 s: the second is integrated before
    // it is saved.
    EXPECT_NEAR(sink.saved[0].heute_kwh, 300.0 * 60 / 3'600'000, 1e-12);

    sink.error = "Zugriff verweigert";
    // Saving goes on without a power reading, because the counters already have a day. A failure
    // waits the full minute as well: after 120 s the next attempt would be at 180 s, beyond this
    // loop.
    for (int s = 61; s <= 130; ++s) account_second(state, std::nullopt, s, kNoon, sink);
    EXPECT_EQ(sink.saved.size(),
              2u);  // the failed attempt at 120 s; the next one is a minute later
    EXPECT_EQ(sink.lines, std::vector<std::string>{"Tray: strom.json nicht geschrieben – Zugriff verweigert"});

    sink.error.reset();
    // Leaving does not wait for the minute: the last attempt was only 11 s ago.
    save_on_exit(state, 131, {2026, 12, 14, 12, 2, 11}, sink);
    ASSERT_EQ(sink.saved.size(), 3u);
    EXPECT_EQ(sink.saved[2].zeit, "2026-12-14 12:02:11");

    // Counters without a day are not written on exit either, so the number of saves stays at
    // three.
    ElectricityState empty;
    save_on_exit(empty, 5, kNoon, sink);
    EXPECT_EQ(sink.saved.size(), 3u);
}

TEST(Electricity, FileIsOneSortedLineWithShortestNumbers) {
    // 0.1 + 0.2 is not the double nearest to 0.3 and needs all 17 digits to read back the same;
    // the whole number 12 gets no decimal point.
    const ElectricityCounters counters{"2026-12-14", "2026-12", "2026-12-14 12:00:00", 0.1 + 0.2, 12};
    const std::string text = counters_json(counters);
    EXPECT_EQ(text, R"({"heute_kwh":0.30000000000000004,"monat":"2026-12","monat_kwh":12,"tag":"2026-12-14",)"
                    R"("zeit":"2026-12-14 12:00:00"})");
    // Compared exactly: the text must lose no bit of the numbers.
    EXPECT_EQ(parse_counters(text), counters);
}

TEST(Electricity, OnlyACompleteFileCounts) {
    const ElectricityCounters full{"2026-12-14", "2026-12", "", 1, 2.5};
    // Only zeit may be missing or of the wrong type and then becomes empty. Any other defect, such
    // as a number in quotes or 1e999, which overflows a double, discards the whole file and leaves
    // no half-filled counters.
    const std::vector<std::pair<const char*, ElectricityCounters>> cases = {
        {R"({"tag":"2026-12-14","heute_kwh":1,"monat":"2026-12","monat_kwh":2.5})", full},
        {R"({"tag":"2026-12-14","heute_kwh":1,"monat":"2026-12","monat_kwh":2.5,"zeit":7})", full},
        {R"({"tag":"2026-12-14","heute_kwh":"1","monat":"2026-12","monat_kwh":2.5})", {}},
        {R"({"tag":"2026-12-14","heute_kwh":1,"monat_kwh":2.5})", {}},
        {R"({"tag":"2026-12-14","heute_kwh":1e999,"monat":"2026-12","monat_kwh":2.5})", {}},
        {R"(["2026-12-14"])", {}},
        {R"({"tag":"2026-12-14","heute_kwh":1,)", {}},
        {"", {}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_counters(text), expected) << text;
}

TEST(Electricity, SavedFileReadsBackWhole) {
    testing::TestFolder root;
    // Points the program's folders below the test folder, so the user's own strom.json is neither
    // read nor overwritten.
    testing::ScopedEnvironment env{"TAKTWERK_INSTALL_WURZEL", root.path()};
    // A missing file is no error and gives empty counters.
    EXPECT_EQ(load_counters(), ElectricityCounters{});
    const ElectricityCounters counters{"2026-12-14", "2026-12", "2026-12-14 12:00:00", 0.75, 3};
    ASSERT_TRUE(save_counters(counters));
    EXPECT_EQ(load_counters(), counters);
    // A successful save must leave no temporary file beside the real one.
    EXPECT_FALSE(file_exists(temporary_path(root.path() + "/AppData/Taktwerk/strom.json")));
}

TEST(Electricity, WindowTexts) {
    EXPECT_EQ(kwh_text(2.5), "2,50 kWh");
    EXPECT_EQ(cost_text(2.5, 0.30), "0,75 €");
    SettingsStore settings;
    // No price set is different from a price of 0, which is valid below.
    EXPECT_EQ(electricity_price(settings), std::nullopt);
    // Comma and point both serve as the decimal sign; negative numbers and text give no price.
    const std::vector<std::pair<const char*, std::optional<double>>> prices = {
        {"0,30", 0.30}, {"0.3187", 0.3187}, {"0", 0.0}, {"-1", std::nullopt}, {"abc", std::nullopt}};
    for (const auto& [text, expected] : prices) {
        settings.set("STROMPREIS", text);
        EXPECT_EQ(electricity_price(settings), expected) << text;
    }
    const std::optional<double> none;
    // With one source missing the text shows the other alone and says so; with both missing it
    // shows a dash, not 0 W. Rounding half to even would turn 294.5 into 294.
    const std::vector<std::tuple<std::optional<double>, std::optional<double>, const char*, const char*>> power = {
        {250.5, 44.0, "295 W", "295 W"},  // 294.5 rounds away from zero
        {310.0, none, "310 W nur GPU", "310 W (nur GPU – CPU-Zähler nicht lesbar)"},
        {none, 35.4, "35 W nur CPU", "35 W (nur CPU – GPU-Treiber nicht lesbar)"},
        {none, none, "– W", "– W (weder GPU-Treiber noch CPU-Zähler lesbar)"},
    };
    for (const auto& [gpu, cpu, short_text, long_text] : power) {
        EXPECT_EQ(power_short_text(gpu, cpu), short_text);
        EXPECT_EQ(power_long_text(gpu, cpu), long_text);
    }
}

}  // namespace
}  // namespace tw
